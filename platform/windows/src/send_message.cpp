// SendMessageA: direct on the window's own thread, a blocking hand-off from any other thread;
// SendNotifyMessageA: the same hand-off without the wait.
#include <windows.h>

#include "message_queue.h"
#include "sent_messages.h"
#include "state.h"
#include "thread_context.h"
#include "window_table.h"

namespace orvane::windows {

namespace {

class InSendScope {
 public:
  explicit InSendScope(bool forAnotherThread) : saved_(InSendFlag()) {
    InSendFlag() = forAnotherThread;
  }
  InSendScope(const InSendScope&) = delete;
  InSendScope& operator=(const InSendScope&) = delete;
  ~InSendScope() { InSendFlag() = saved_; }

 private:
  const bool saved_;
};

}  // namespace

LRESULT CallProcedure(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                      bool forAnotherThread) {
  InSendScope scope(forAnotherThread);
  return procedure(hwnd, message, wParam, lParam);
}

bool ProcessOneSentMessage(StateLock& lock, MessageQueue& queue) {
  SentMessage* sent = queue.TakeSent();
  if (!sent) return false;
  auto window = WindowTable::Instance().Find(sent->hwnd);
  if (!window || window->owner.get() != &queue) {
    CompleteSent(*sent, 0);
    return true;
  }
  LRESULT result = 0;
  try {
    lock.unlock();
    result = CallProcedure(window->procedure, sent->hwnd, sent->message, sent->wParam, sent->lParam,
                           true);
    lock.lock();
  } catch (...) {
    // The sender must not wait for ever on a procedure that threw.
    if (!lock.owns_lock()) lock.lock();
    CompleteSent(*sent, 0);
    throw;
  }
  CompleteSent(*sent, result);
  return true;
}

}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  auto window = WindowTable::Instance().Find(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!window->owner) return 0;  // the desktop answers everything with 0
  if (window->owner == self) {
    lock.unlock();
    return CallProcedure(window->procedure, hWnd, Msg, wParam, lParam, false);
  }
  SentMessage sent{hWnd, Msg, wParam, lParam, self.get()};
  if (!window->owner->Send(&sent)) {  // its thread has just ended
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  try {
    while (!sent.done) {
      if (!ProcessOneSentMessage(lock, *self)) self->AwaitWake(lock);
    }
  } catch (...) {
    // A procedure run for a nested send threw: our own message still refers to this frame, so
    // wait for its answer before unwinding, still processing what is sent to this thread (a
    // further exception there is dropped: the first one is the one raised).
    while (!sent.done) {
      try {
        if (!ProcessOneSentMessage(lock, *self)) self->AwaitWake(lock);
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
      }
    }
    throw;
  }
  return sent.result;
}

BOOL SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  const auto& self = CurrentQueue();
  StateLock lock(StateMutex());
  auto window = WindowTable::Instance().Find(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!window->owner) return TRUE;
  if (window->owner == self) {
    lock.unlock();
    CallProcedure(window->procedure, hWnd, Msg, wParam, lParam, false);
    return TRUE;
  }
  auto* sent = new SentMessage{hWnd, Msg, wParam, lParam, nullptr};
  if (!window->owner->Send(sent)) {
    delete sent;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL InSendMessage() {
  return InSendFlag() ? TRUE : FALSE;
}

}  // namespace orvane::win
