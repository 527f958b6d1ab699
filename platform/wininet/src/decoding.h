// The process's INTERNET_OPTION_HTTP_DECODING: whether requests ask for compressed bodies and
// decode them.
#pragma once

#include <windows.h>

namespace wininet {

// Takes a BOOL (a DWORD); anything else is ERROR_INVALID_PARAMETER.
DWORD SetProcessDecoding(const void* buffer, DWORD length);
bool DecodesBodies();

}  // namespace wininet
