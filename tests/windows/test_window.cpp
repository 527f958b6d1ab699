/*
 * Gives each test window its own handler although all of them share one window class and
 * procedure. CreateTestWindow leaves the handler in a thread-local slot, and WM_NCCREATE, which
 * arrives on the same thread during creation, moves it into a map keyed by window. Later messages
 * look it up there until WM_NCDESTROY removes it. WindowThread builds on this with a thread that
 * owns one window and runs its loop.
 */
#include "test_window.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace windows_test {
namespace {

constexpr char kClassName[] = "OrvaneTestWindow";

std::mutex HandlersLock;
std::map<HWND, std::shared_ptr<Handler>>& Handlers() {
  static std::map<HWND, std::shared_ptr<Handler>> handlers;
  return handlers;
}
thread_local std::shared_ptr<Handler> PendingHandler;

// Returns a shared pointer so that the handler can be called without the lock. Handlers send
// messages and destroy windows, which re-enters this function, and the mutex is not recursive.
std::shared_ptr<Handler> HandlerFor(HWND hwnd, UINT message) {
  std::lock_guard lock(HandlersLock);
  if (message == WM_NCCREATE) Handlers()[hwnd] = std::move(PendingHandler);
  auto found = Handlers().find(hwnd);
  return found == Handlers().end() ? nullptr : found->second;
}

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This copy keeps the handler alive if it destroys its own window and the nested WM_NCDESTROY
  // erases the map entry.
  auto handler = HandlerFor(hwnd, message);
  std::optional<LRESULT> result;
  if (handler && *handler) result = (*handler)(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    std::lock_guard lock(HandlersLock);
    Handlers().erase(hwnd);
  }
  return result ? *result : DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterTestClass() {
  static const ATOM atom = [] {
    WNDCLASSA record{};
    record.lpfnWndProc = TestWindowProc;
    record.hInstance = GetModuleHandleA(nullptr);
    record.lpszClassName = kClassName;
    return RegisterClassA(&record);
  }();
  if (!atom) throw std::runtime_error("cannot register the test window class");
}

}  // namespace

HWND CreateTestWindow(Handler handler) {
  RegisterTestClass();
  PendingHandler = std::make_shared<Handler>(std::move(handler));
  return CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void OnFreshThread(const std::function<void()>& body) {
  std::thread(body).join();
}

bool WaitBounded(HANDLE handle) {
  return WaitForSingleObject(handle, 10000) == WAIT_OBJECT_0;
}

WindowThread::WindowThread(Handler handler)
    : handler_(std::move(handler)), ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = CreateThread(nullptr, 0, Run, this, 0, &id_);
  // The event is set even when window creation failed, so window_ is checked too, and only after
  // the wait.
  if (!thread_ || !WaitBounded(ready_) || !window_) {
    throw std::runtime_error("the window thread did not start");
  }
}

WindowThread::~WindowThread() {
  PostThreadMessageA(id_, WM_QUIT, 0, 0);
  WaitBounded(thread_);
  CloseHandle(thread_);
  CloseHandle(ready_);
}

DWORD WindowThread::Run(LPVOID self) {
  auto& owner = *static_cast<WindowThread*>(self);
  owner.window_ = CreateTestWindow(owner.handler_);
  SetEvent(owner.ready_);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // A handler may already have destroyed the window. Destruction has to happen here, on the thread
  // that created it.
  if (IsWindow(owner.window_)) DestroyWindow(owner.window_);
  return 0;
}

}  // namespace windows_test
