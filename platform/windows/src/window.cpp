// Windows: creation, destruction, ownership and the default procedure.
#include <windows.h>

#include <unistd.h>

#include "sent_messages.h"
#include "state.h"
#include "thread_context.h"
#include "window_class.h"
#include "window_table.h"

namespace orvane::windows {
namespace {

constexpr LRESULT kCreateRefused = -1;

LRESULT CallOwn(WNDPROC procedure, HWND hwnd, UINT message) {
  return CallProcedure(procedure, hwnd, message, 0, 0, false);
}

// Removes the window and what is still queued for it; its waiting senders get 0.
void Forget(HWND hwnd) {
  std::shared_ptr<Window> window;  // released after the lock
  StateLock lock(StateMutex());
  window = WindowTable::Instance().Remove(hwnd);
  if (window && window->owner) window->owner->DropMessagesFor(hwnd);
}

}  // namespace
}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

HWND CreateWindowExA(DWORD /*dwExStyle*/, LPCSTR lpClassName, LPCSTR /*lpWindowName*/,
                     DWORD /*dwStyle*/, int /*X*/, int /*Y*/, int /*nWidth*/, int /*nHeight*/,
                     HWND /*hWndParent*/, HMENU /*hMenu*/, HINSTANCE hInstance,
                     LPVOID /*lpParam*/) {
  auto procedure = FindWindowClassProcedure(hInstance, lpClassName);
  if (!procedure) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const auto& self = CurrentQueue();
  HWND hwnd;
  {
    StateLock lock(StateMutex());
    hwnd = WindowTable::Instance().Insert(*procedure, hInstance, self);
  }
  // The creation messages carry no creation record (lParam 0).
  if (!CallOwn(*procedure, hwnd, WM_NCCREATE)) {
    CallOwn(*procedure, hwnd, WM_NCDESTROY);
    Forget(hwnd);
    return nullptr;
  }
  if (CallOwn(*procedure, hwnd, WM_CREATE) == kCreateRefused) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed the window itself while it was being created.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
  const auto& self = CurrentQueue();
  WNDPROC procedure;
  {
    StateLock lock(StateMutex());
    auto window = WindowTable::Instance().Find(hWnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->owner != self) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (window->destroying) return TRUE;  // asked again from inside its own destruction
    window->destroying = true;
    procedure = window->procedure;
  }
  CallOwn(procedure, hWnd, WM_DESTROY);
  CallOwn(procedure, hWnd, WM_NCDESTROY);
  Forget(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  StateLock lock(StateMutex());
  return WindowTable::Instance().Find(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  StateLock lock(StateMutex());
  auto window = WindowTable::Instance().Find(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
  return window->owner ? window->owner->ThreadId() : 0;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    default:
      return 0;
  }
}

HWND GetDesktopWindow() {
  StateLock lock(StateMutex());
  return WindowTable::Instance().Desktop();
}

}  // namespace orvane::win
