// The process's name overrides and address family (INTERNET_OPTION_RESOLVE_HOST and
// INTERNET_OPTION_ADDRESS_FAMILY on no handle), taken by every transfer prepared afterwards.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace wininet {

// Adds a "HOST:PORT:ADDRESS[,ADDRESS...]" entry, or sets the family (a DWORD of 0, 4 or 6).
// Returns the error code for a bad buffer or value.
DWORD SetProcessNameOption(DWORD option, const void* buffer, DWORD length);

struct NameOverrides {
  std::vector<std::string> entries;  // in libcurl's CURLOPT_RESOLVE form
  long ip_resolve = 0;               // a CURL_IPRESOLVE_* value
};

// A copy of the settings now; any thread.
NameOverrides ProcessNameOverrides();

}  // namespace wininet
