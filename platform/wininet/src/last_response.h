// The extended error text that InternetGetLastResponseInfoA reports, kept per thread.
#pragma once

#include <string_view>

#include <windows.h>

namespace wininet {

// Records the text (a server's or proxy's response line) and its error number for the calling
// thread. Set on the thread that sets ERROR_INTERNET_EXTENDED_ERROR as its last error.
void SetLastResponseInfo(DWORD error, std::string_view text);

// The same for a status line ("HTTP/1.1 503 Service Unavailable"): its status code is the error
// number.
void SetLastResponseLine(std::string_view status_line);

}  // namespace wininet
