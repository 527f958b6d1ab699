#include "query_info.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "wininet.h"

namespace wininet {
namespace {

constexpr DWORD kModifierMask = 0xF0000000;

std::optional<std::string_view> HeaderNameOf(DWORD query) {
  switch (query) {
    case HTTP_QUERY_CONTENT_TYPE:
      return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH:
      return "Content-Length";
    case HTTP_QUERY_LOCATION:
      return "Location";
    case HTTP_QUERY_WWW_AUTHENTICATE:
      return "WWW-Authenticate";
    case HTTP_QUERY_PROXY_AUTHENTICATE:
      return "Proxy-Authenticate";
    case HTTP_QUERY_HOST:
      return "Host";
    default:
      return std::nullopt;
  }
}

std::string RawHeaders(const Response& response, char separator) {
  std::string text = response.status_line;
  // The one-character string is needed because appending the literal "\0" would add nothing: it
  // ends at its first zero.
  text += separator == '\0' ? std::string(1, '\0') : std::string("\r\n");
  for (const std::string& line : response.lines) {
    text += line;
    text += separator == '\0' ? std::string(1, '\0') : std::string("\r\n");
  }
  // Adds the empty line that ends an HTTP header block.
  if (separator != '\0') text += "\r\n";
  return text;
}

// Copies text and its terminating zero; the reported length excludes the zero.
DWORD CopyText(const std::string& text, void* buffer, DWORD* length) {
  const size_t needed = text.size() + 1;
  if (buffer == nullptr || *length < needed) {
    *length = static_cast<DWORD>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, text.data(), text.size());
  static_cast<char*>(buffer)[text.size()] = '\0';
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

DWORD CopyNumber(std::string_view text, void* buffer, DWORD* length) {
  DWORD number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a decimal number that fits a DWORD: "12" passes, "12a" and "4294967296"
  // do not. It is checked before the buffer, so a bad value is reported even when the buffer is
  // too small.
  if (error != std::errc() || end != text.data() + text.size()) return ERROR_HTTP_INVALID_HEADER;
  if (buffer == nullptr || *length < sizeof(DWORD)) {
    *length = sizeof(DWORD);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, &number, sizeof number);
  *length = sizeof(DWORD);
  return ERROR_SUCCESS;
}

DWORD CopyValue(std::string_view value, bool as_number, void* buffer, DWORD* length) {
  return as_number ? CopyNumber(value, buffer, length)
                   : CopyText(std::string(value), buffer, length);
}

DWORD QueryHeader(const Response& response, std::string_view name, bool as_number, void* buffer,
                  DWORD* length, DWORD* index) {
  const DWORD occurrence = index != nullptr ? *index : 0;
  const std::optional<std::string_view> value = response.Header(name, occurrence);
  if (!value) return ERROR_HTTP_HEADER_NOT_FOUND;
  const DWORD result = CopyValue(*value, as_number, buffer, length);
  // Advancing only on success lets the caller retry the same occurrence with a larger buffer.
  // Starting from 0, repeated calls read occurrences 0, 1, 2 and so on until
  // ERROR_HTTP_HEADER_NOT_FOUND.
  if (result == ERROR_SUCCESS && index != nullptr) *index = occurrence + 1;
  return result;
}

}  // namespace

DWORD QueryResponseInfo(const Response& response, DWORD info_level, void* buffer, DWORD* length,
                        DWORD* index) {
  if (length == nullptr) return ERROR_INVALID_PARAMETER;
  if ((info_level & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0) return ERROR_HTTP_INVALID_QUERY_REQUEST;
  const bool as_number = (info_level & HTTP_QUERY_FLAG_NUMBER) != 0;
  const DWORD query = info_level & ~kModifierMask;
  switch (query) {
    case HTTP_QUERY_STATUS_CODE:
      return CopyValue(std::to_string(response.status_code), as_number, buffer, length);
    case HTTP_QUERY_STATUS_TEXT:
      return CopyText(response.status_text, buffer, length);
    case HTTP_QUERY_RAW_HEADERS_CRLF:
      return CopyText(RawHeaders(response, '\n'), buffer, length);
    case HTTP_QUERY_RECEIVED_HEADER_BLOCKS:
      if (as_number) return ERROR_HTTP_INVALID_QUERY_REQUEST;
      return CopyText(response.received_blocks, buffer, length);
    case HTTP_QUERY_RAW_HEADERS:
      // Lines separated by zero bytes; CopyText adds the second zero at the end.
      return CopyText(RawHeaders(response, '\0'), buffer, length);
    case HTTP_QUERY_CUSTOM:
      // The header's name is in the caller's buffer, zero-terminated within its length.
      if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
      return QueryHeader(response,
                         std::string(static_cast<const char*>(buffer),
                                     strnlen(static_cast<const char*>(buffer), *length)),
                         as_number, buffer, length, index);
    default:
      if (const auto name = HeaderNameOf(query)) {
        return QueryHeader(response, *name, as_number, buffer, length, index);
      }
      return ERROR_HTTP_INVALID_QUERY_REQUEST;
  }
}

}  // namespace wininet
