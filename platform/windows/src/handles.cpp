// CloseHandle, DuplicateHandle, the handle count and the current-process pseudo handle.
#include <windows.h>

#include "handle_table.h"

namespace orvane::win {

using orvane::windows::CurrentProcessPseudoHandle;
using orvane::windows::HandleTable;

HANDLE GetCurrentProcess() {
  return CurrentProcessPseudoHandle();
}

BOOL CloseHandle(HANDLE hObject) {
  // The pseudo handle has no table entry for Close to find, so closing it succeeds and changes
  // nothing, however often it is done.
  if (hObject == CurrentProcessPseudoHandle()) return TRUE;
  return HandleTable::Instance().Close(hObject) ? TRUE : FALSE;
}

BOOL GetProcessHandleCount(HANDLE hProcess, PDWORD pdwHandleCount) {
  if (hProcess != CurrentProcessPseudoHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pdwHandleCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pdwHandleCount = static_cast<DWORD>(HandleTable::Instance().Count());
  return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/,
                     DWORD dwOptions) {
  // Only handles of this process exist here.
  if (hSourceProcessHandle != CurrentProcessPseudoHandle() ||
      hTargetProcessHandle != CurrentProcessPseudoHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Any flag other than DUPLICATE_SAME_ACCESS is refused, DUPLICATE_CLOSE_SOURCE included, so the
  // source handle stays open.
  if (!lpTargetHandle || (dwOptions & ~DUPLICATE_SAME_ACCESS) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The new handle is a second entry for the same object: a duplicated event shares its signal
  // state, and each handle must be closed on its own. The reference held here keeps the object
  // alive if the source is closed before Insert. For the pseudo handle this yields an ordinary
  // table handle to the process object.
  auto object = HandleTable::Instance().Find(hSourceHandle);
  if (!object) return FALSE;
  *lpTargetHandle = HandleTable::Instance().Insert(std::move(object));
  return TRUE;
}

}  // namespace orvane::win
