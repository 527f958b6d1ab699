// The calling thread's last extended error: a server's or proxy's response line and its number.
#include "last_response.h"

#include <charconv>

#include <cstring>
#include <string>

#include <wininet.h>

namespace wininet {
namespace {

struct LastResponse {
  DWORD error = 0;
  std::string text;
};

// Each thread has its own record, so no lock is needed, and a line recorded on one thread cannot
// be read from another.
thread_local LastResponse t_last_response;

}  // namespace

void SetLastResponseInfo(DWORD error, std::string_view text) {
  t_last_response.error = error;
  t_last_response.text.assign(text);
}

// The number is read right after the first space, up to the first non-digit: "HTTP/1.1 503 Service
// Unavailable" gives 503. Without a space or digits it stays 0, and the whole line is recorded
// either way.
void SetLastResponseLine(std::string_view status_line) {
  DWORD status = 0;
  const size_t space = status_line.find(' ');
  if (space != std::string_view::npos) {
    const char* digits = status_line.data() + space + 1;
    std::from_chars(digits, status_line.data() + status_line.size(), status);
  }
  SetLastResponseInfo(status, status_line);
}

}  // namespace wininet

namespace orvane::inet {

BOOL InternetGetLastResponseInfoA(LPDWORD lpdwError, LPSTR lpszBuffer, LPDWORD lpdwBufferLength) {
  if (lpdwError == nullptr || lpdwBufferLength == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& [error, text] = wininet::t_last_response;
  *lpdwError = error;
  if (text.empty()) {  // nothing recorded, or an empty line: never a buffer-size failure
    if (lpszBuffer != nullptr && *lpdwBufferLength > 0) lpszBuffer[0] = '\0';
    *lpdwBufferLength = 0;
    return TRUE;
  }
  // The 32-character line "HTTP/1.1 503 Service Unavailable" needs 33 bytes, which is the length
  // reported on failure; success reports 32. The record is kept, so the call can be repeated with
  // a larger buffer.
  if (lpszBuffer == nullptr || text.size() + 1 > *lpdwBufferLength) {
    *lpdwBufferLength = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpszBuffer, text.c_str(), text.size() + 1);
  *lpdwBufferLength = static_cast<DWORD>(text.size());
  return TRUE;
}

}  // namespace orvane::inet
