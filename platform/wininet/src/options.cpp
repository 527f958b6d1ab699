#include "options.h"

#include <cstring>

#include "wininet.h"

namespace wininet {
namespace {

template <class T>
void Overlay(std::optional<T>& base, const std::optional<T>& over) {
  if (over) base = over;
}

DWORD ApplyTimeout(std::optional<DWORD>& setting, const void* buffer, DWORD length) {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  if (length != sizeof(DWORD)) return ERROR_INTERNET_BAD_OPTION_LENGTH;
  DWORD milliseconds = 0;
  // The caller's buffer need not be aligned for a DWORD, so the bytes are copied. A 0 is stored as
  // given; TimeoutOr turns it into the fallback on use.
  std::memcpy(&milliseconds, buffer, sizeof milliseconds);
  setting = milliseconds;
  return ERROR_SUCCESS;
}

DWORD ApplyText(std::optional<std::string>& setting, const void* buffer, DWORD length) {
  if (length == 0) {
    setting = std::string();
    return ERROR_SUCCESS;
  }
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  const std::string_view given(static_cast<const char*>(buffer), length);
  const std::string_view text = given.substr(0, given.find('\0'));
  // A line break would end up in a header line (Digest puts the user name there as it stands);
  // bytes after a zero would be cut off unseen.
  if (!IsSafeCredential(text) ||
      given.find_first_not_of('\0', text.size()) != std::string_view::npos) {
    return ERROR_INVALID_PARAMETER;
  }
  setting = std::string(text);
  return ERROR_SUCCESS;
}

}  // namespace

bool IsSafeCredential(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

OptionSet OptionSet::OverriddenBy(const OptionSet& over) const {
  OptionSet result = *this;
  Overlay(result.user, over.user);
  Overlay(result.password, over.password);
  Overlay(result.proxy_user, over.proxy_user);
  Overlay(result.proxy_password, over.proxy_password);
  Overlay(result.client_cert_file, over.client_cert_file);
  Overlay(result.client_key_file, over.client_key_file);
  Overlay(result.client_key_password, over.client_key_password);
  Overlay(result.connect_timeout_ms, over.connect_timeout_ms);
  Overlay(result.send_timeout_ms, over.send_timeout_ms);
  Overlay(result.receive_timeout_ms, over.receive_timeout_ms);
  Overlay(result.total_timeout_ms, over.total_timeout_ms);
  return result;
}

DWORD ApplyOption(OptionSet& options, DWORD option, const void* buffer, DWORD length) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      return ApplyTimeout(options.connect_timeout_ms, buffer, length);
    case INTERNET_OPTION_SEND_TIMEOUT:
      return ApplyTimeout(options.send_timeout_ms, buffer, length);
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      return ApplyTimeout(options.receive_timeout_ms, buffer, length);
    case INTERNET_OPTION_TOTAL_TIMEOUT:
      return ApplyTimeout(options.total_timeout_ms, buffer, length);
    case INTERNET_OPTION_USERNAME:
      return ApplyText(options.user, buffer, length);
    case INTERNET_OPTION_PASSWORD:
      return ApplyText(options.password, buffer, length);
    case INTERNET_OPTION_PROXY_USERNAME:
      return ApplyText(options.proxy_user, buffer, length);
    case INTERNET_OPTION_PROXY_PASSWORD:
      return ApplyText(options.proxy_password, buffer, length);
    case INTERNET_OPTION_CLIENT_CERT_FILE:
      return ApplyText(options.client_cert_file, buffer, length);
    case INTERNET_OPTION_CLIENT_KEY_FILE:
      return ApplyText(options.client_key_file, buffer, length);
    case INTERNET_OPTION_CLIENT_KEY_PASSWORD:
      return ApplyText(options.client_key_password, buffer, length);
    default:
      return ERROR_INTERNET_INVALID_OPTION;
  }
}

}  // namespace wininet
