/*
 * Judges response header lines one at a time. Check carries a byte count and the last
 * Content-Length from line to line, so a response's lines must come in order through one object.
 * ParseContentLength keeps no state, and ResponseChannel also uses it to size its body buffer.
 */
#include "response_framing.h"

#include <limits>

#include "text.h"

namespace wininet {
namespace {

constexpr uint64_t kMaxContentLength = std::numeric_limits<int64_t>::max();
constexpr std::string_view kContentLength = "Content-Length";

std::string_view WithoutLineEnd(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so value never passes the limit: for 9223372036854775808, the
    // last digit 8 gives the bound 922337203685477579, and value is already 922337203685477580.
    if (value > (kMaxContentLength - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<uint64_t> ParseContentLength(std::string_view value) {
  std::optional<uint64_t> length;
  for (;;) {
    const size_t comma = value.find(',');
    const std::optional<uint64_t> element = ParseDecimal(TrimBlanks(value.substr(0, comma)));
    // "5, 5" gives 5; "5, 6" gives none, and so does "5," for its empty last element.
    if (!element || (length && *length != *element)) return std::nullopt;
    length = element;
    if (comma == std::string_view::npos) return length;
    value.remove_prefix(comma + 1);
  }
}

DWORD ResponseFraming::Check(std::string_view raw_line) {
  if (raw_line.starts_with("HTTP/")) {
    bytes_ = 0;
    content_length_.reset();
  }
  bytes_ += raw_line.size();
  if (bytes_ > kMaxResponseHeaderBytes) return ERROR_INSUFFICIENT_BUFFER;
  const std::string_view line = WithoutLineEnd(raw_line);
  // The explicit length 2 keeps the zero byte in the set, which a plain literal would lose.
  if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
    return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  }
  if (!IsHeaderNamed(line, kContentLength)) return ERROR_SUCCESS;
  const std::optional<uint64_t> length = ParseContentLength(line.substr(kContentLength.size() + 1));
  if (!length || (content_length_ && *content_length_ != *length)) {
    return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  }
  content_length_ = length;
  return ERROR_SUCCESS;
}

}  // namespace wininet
