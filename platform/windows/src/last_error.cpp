// Thread-local last error.
#include <windows.h>

namespace {
// Each thread has its own value, so no lock is needed.
thread_local DWORD LastError = ERROR_SUCCESS;
}

namespace orvane::win {

DWORD GetLastError() {
  return LastError;
}

void SetLastError(DWORD dwErrCode) {
  LastError = dwErrCode;
}

}  // namespace orvane::win
