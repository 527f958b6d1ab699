// Maps a failed libcurl transfer to the internet layer's error code.
#pragma once

#include <curl/curl.h>

#include <windows.h>

namespace wininet {

// What else libcurl tells about a failure, read from the easy handle when the transfer ends.
struct FailureDetail {
  long os_errno = 0;       // CURLINFO_OS_ERRNO
  long verify_result = 0;  // CURLINFO_SSL_VERIFYRESULT (an X509_V_ERR_* value)
};

DWORD MapCurlResult(CURLcode result, const FailureDetail& detail);

// The INTERNET_FAILURE_ value that tells the failure apart within its error code.
DWORD FailureDetailOf(CURLcode result);

}  // namespace wininet
