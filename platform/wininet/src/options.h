// The settings InternetSetOptionA changes on connection and request handles.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace wininet {

struct OptionSet {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> proxy_user;
  std::optional<std::string> proxy_password;
  std::optional<std::string> client_cert_file;
  std::optional<std::string> client_key_file;
  std::optional<std::string> client_key_password;
  std::optional<DWORD> connect_timeout_ms;
  std::optional<DWORD> send_timeout_ms;
  std::optional<DWORD> receive_timeout_ms;
  std::optional<DWORD> total_timeout_ms;  // 0: none

  // The settings of `over` where it has them, this set's elsewhere.
  OptionSet OverriddenBy(const OptionSet& over) const;
};

inline constexpr DWORD kDefaultConnectTimeoutMs = 60000;
inline constexpr DWORD kDefaultTransferTimeoutMs = 30000;

// A time-out as set, or `fallback` when it is not set or set to 0 (0 would end every wait at once).
inline DWORD TimeoutOr(const std::optional<DWORD>& setting, DWORD fallback) {
  return setting.value_or(0) != 0 ? *setting : fallback;
}

// Whether a user name or password holds no CR, LF or zero byte.
bool IsSafeCredential(std::string_view text);

// Applies one option: a 4-byte millisecond count for the time-outs (the total one included), a text
// of `length` bytes for the credentials (length 0 clears; zero bytes may only trail it). Returns
// ERROR_SUCCESS, ERROR_INTERNET_INVALID_OPTION, ERROR_INTERNET_BAD_OPTION_LENGTH or
// ERROR_INVALID_PARAMETER (a credential holding CR or LF, or bytes after a zero).
DWORD ApplyOption(OptionSet& options, DWORD option, const void* buffer, DWORD length);

}  // namespace wininet
