// The failed result of a library function: FALSE, with the code as the calling thread's last error.
#pragma once

#include <windows.h>

namespace wininet {

inline BOOL Failure(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace wininet
