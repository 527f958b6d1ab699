// Test windows whose procedure is a lambda, and a thread that owns one and runs a message loop.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

namespace windows_test {

// Returns the result for the messages it handles, nullopt to leave one to DefWindowProcA.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window of the test class on the calling thread. The handler sees every message from
// WM_NCCREATE to WM_NCDESTROY.
HWND CreateTestWindow(Handler handler);

// Runs body on a new thread, so it starts with an empty message queue, and joins it.
void OnFreshThread(const std::function<void()>& body);

// Waits up to 10 s; true when the handle was signalled.
bool WaitBounded(HANDLE handle);

// A thread made with CreateThread that creates a test window and dispatches its messages until
// WM_QUIT; then it destroys the window if it still exists.
class WindowThread {
 public:
  explicit WindowThread(Handler handler = {});
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;
  // Asks the loop to quit and waits (bounded) for the thread.
  ~WindowThread();

  HWND Window() const { return window_; }
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return thread_; }

 private:
  static DWORD Run(LPVOID self);

  Handler handler_;
  HANDLE ready_;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  HWND window_ = nullptr;
};

}  // namespace windows_test
