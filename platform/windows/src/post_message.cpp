// PostMessageA, PostThreadMessageA and PostQuitMessage.
#include <windows.h>

#include "message_queue.h"
#include "state.h"
#include "thread_context.h"
#include "window_table.h"

using namespace orvane::windows;

namespace orvane::win {

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  const PostedMessage message{hWnd, Msg, wParam, lParam, MessageTime()};
  if (!hWnd) {
    const auto& self = CurrentQueue();
    StateLock lock(StateMutex());
    // Without a window this becomes a thread message in the caller's own queue.
    self->Post(message);
    return TRUE;
  }
  StateLock lock(StateMutex());
  auto window = WindowTable::Instance().Find(hWnd);
  // Must come before the next test, which calls through owner.
  if (window && !window->owner) return TRUE;  // the desktop takes and drops everything
  // Post fails once the owner's queue is closed, so a window whose thread has ended is reported
  // like an unknown one.
  if (!window || !window->owner->Post(message)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  StateLock lock(StateMutex());
  auto queue = FindThreadQueue(idThread);
  if (!queue || !queue->Post(PostedMessage{nullptr, Msg, wParam, lParam, MessageTime()})) {
    SetLastError(ERROR_INVALID_THREAD_ID);  // no live thread with a queue has this id
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int nExitCode) {
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  // Matching messages already posted, and those posted before the quit is taken, are still
  // retrieved ahead of WM_QUIT.
  self->PostQuit(nExitCode);
}

}  // namespace orvane::win
