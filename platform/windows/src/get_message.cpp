// Retrieving and dispatching messages: GetMessageA, PeekMessageA, WaitMessage, DispatchMessageA
// and the queue's file descriptor.
#include <windows.h>

#include "message_queue.h"
#include "sent_messages.h"
#include "state.h"
#include "thread_context.h"
#include "window_table.h"

namespace orvane::windows {
namespace {

// Null and kThreadMessagesOnly name no window, so they pass without a lookup. Call it with
// StateMutex held, which guards the window table.
bool FilterWindowExists(HWND hwnd) {
  return !hwnd || hwnd == kThreadMessagesOnly || WindowTable::Instance().Find(hwnd);
}

void Fill(MSG& out, const PostedMessage& message) {
  out = MSG{message.hwnd, message.message, message.wParam, message.lParam, message.time, {0, 0}};
}

}  // namespace
}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // A third result beside 0 and 1: being nonzero, it does not end a loop that tests only for 0.
    return -1;
  }
  const auto& self = CurrentQueue();
  const MessageFilter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
  StateLock lock(StateMutex());
  for (;;) {
    // Sent messages run before any posted one is taken. The lock is let go while a procedure runs,
    // so everything below must be looked at afresh afterwards.
    if (ProcessOneSentMessage(lock, *self)) continue;
    // Checked on every round, since the window may be destroyed while this thread sleeps or runs a
    // procedure.
    if (!FilterWindowExists(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (auto message = self->TakePosted(filter, true)) {
      Fill(*lpMsg, *message);
      // The test is on the message number, so a WM_QUIT that was posted like any other message
      // also gives 0.
      return message->message == WM_QUIT ? 0 : 1;
    }
    // The lock is held from the checks above into the wait, so a Post cannot slip in between and
    // be missed.
    self->AwaitWake(lock);
  }
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  // Runs everything sent so far, so even a peek that finds nothing may have called window
  // procedures.
  while (ProcessOneSentMessage(lock, *self)) {
  }
  if (!FilterWindowExists(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Without PM_REMOVE the message stays queued and the next call can return it again.
  auto message = self->TakePosted(MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax},
                                  (wRemoveMsg & PM_REMOVE) != 0);
  if (!message) return FALSE;
  Fill(*lpMsg, *message);
  return TRUE;
}

BOOL WaitMessage() {
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  for (;;) {
    if (ProcessOneSentMessage(lock, *self)) continue;
    // Nothing is taken here, so input that was peeked at but left in the queue ends the wait at
    // once. Sent messages are run but do not end it.
    if (self->HasPostedInput()) return TRUE;
    self->AwaitWake(lock);
  }
}

BOOL TranslateMessage(const MSG* /*lpMsg*/) {
  return TRUE;
}  // no keyboard input to translate

LRESULT DispatchMessageA(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;  // thread messages have no procedure
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  auto window = WindowTable::Instance().Find(lpMsg->hwnd);
  if (!window || window->owner != self) return 0;
  // StateMutex is not recursive: a procedure that calls PostMessageA would deadlock if it were
  // still held.
  lock.unlock();
  return CallProcedure(window->procedure, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam,
                       false);
}

int GetQueueFileDescriptor() {
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  // The queue owns the descriptor and closes it itself.
  const int fd = self->FileDescriptor();
  if (fd < 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return fd;
}

}  // namespace orvane::win
