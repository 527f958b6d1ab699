// Certificate checks of https requests.
#pragma once

#include <curl/curl.h>

#include <windows.h>

namespace wininet {

// Verifies the server's certificate against the system's trust store and the CA file named by
// ORVANE_CA_FILE. INTERNET_FLAG_IGNORE_CERT_CN_INVALID turns off the host-name check only;
// INTERNET_FLAG_IGNORE_CERT_DATE_INVALID accepts expired and not-yet-valid certificates only.
// Returns false when libcurl refuses an option.
bool ConfigureTls(CURL* easy, DWORD request_flags);

}  // namespace wininet
