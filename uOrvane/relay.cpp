// The relay window: runs handlers on the owner thread and destroys instances there.
#include "relay.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "control.h"
#include "live_instances.h"
#include "uOrvane.h"

namespace {

std::atomic<HWND> RelayWindow{nullptr};
int32_t RelayReferences = 0;  // changed on the owner thread only

WNDCLASSA RelayWindowClass = {
    0, RelayWndProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, RelayWindowClassName,
};

// Handlers running on this thread, innermost last: their instance and the thread that waits for
// them (this thread itself for a handler run in place).
struct TRunningHandlerEntry {
  const TOrvane* instance;
  DWORD deliveringThread;
};
thread_local std::vector<TRunningHandlerEntry> RunningHandlers;

class TRunningHandler {
 public:
  TRunningHandler(const TOrvane* instance, DWORD deliveringThread) {
    RunningHandlers.push_back({instance, deliveringThread});
  }
  ~TRunningHandler() { RunningHandlers.pop_back(); }
  TRunningHandler(const TRunningHandler&) = delete;
  TRunningHandler& operator=(const TRunningHandler&) = delete;
};

// One delivery at a time among the threads other than the owner. A thread still waiting when
// destruction begins gives its delivery up. A delivery made from inside the handler of another
// (on the thread holding the turn) runs within that turn.
class TDeliveryTurn {
 public:
  explicit TDeliveryTurn(TOrvaneControl& control) : control_(control) {
    std::unique_lock lock(control_.DeliveryLock);
    const DWORD self = GetCurrentThreadId();
    nested_ = control_.DeliveryBusy && control_.DeliveringThread == self;
    if (nested_) {
      granted_ = !control_.Destroying;
      return;
    }
    control_.DeliveryFree.wait(lock, [&] { return !control_.DeliveryBusy || control_.Destroying; });
    granted_ = !control_.Destroying;
    if (!granted_) return;
    control_.DeliveryBusy = true;
    control_.DeliveringThread = self;
  }
  ~TDeliveryTurn() {
    if (!granted_ || nested_) return;
    {
      std::lock_guard lock(control_.DeliveryLock);
      control_.DeliveryBusy = false;
      control_.DeliveringThread = 0;
    }
    control_.DeliveryFree.notify_one();
    // A worker waiting for a read stayed put during the delivery: it looks again.
    std::lock_guard lock(control_.WorkerLock);
    if (control_.ReadPending) control_.WorkerWake.notify_all();
  }
  TDeliveryTurn(const TDeliveryTurn&) = delete;
  TDeliveryTurn& operator=(const TDeliveryTurn&) = delete;

  bool Granted() const { return granted_; }

 private:
  TOrvaneControl& control_;
  bool granted_ = false;
  bool nested_ = false;
};

DWORD SenderThread(TOrvaneControl& control) {
  std::lock_guard lock(control.DeliveryLock);
  return control.DeliveringThread;
}

// The instance a relay message names: its address in lParam and, from PostFree, its serial
// number in wParam.
TOrvane* LiveInstance(WPARAM wParam, LPARAM lParam) {
  auto* instance = reinterpret_cast<TOrvane*>(lParam);
  return instance && relay::IsLive(instance, wParam) ? instance : nullptr;
}

}  // namespace

namespace relay {

void TakeReference() {
  if (RelayReferences == 0) RelayWindow = AllocateRelayWindow();
  ++RelayReferences;
}

void ReleaseReference() {
  if (--RelayReferences == 0) DeallocateRelayWindow();
}

}  // namespace relay

HINSTANCE OrvaneModuleHandle() {
  static const HINSTANCE module = RegisterModuleMessageTable("Orvane4", nullptr, 0);
  return module;
}

HWND RelayWindowHandle() {
  return RelayWindow;
}
int32_t RelayWindowRefCount() {
  return RelayReferences;
}

HWND AllocateRelayWindow() {
  RelayWindowClass.hInstance = OrvaneModuleHandle();
  WNDCLASSA registered{};
  const BOOL found = GetClassInfoA(RelayWindowClass.hInstance, RelayWindowClassName, &registered);
  if (!found || registered.lpfnWndProc != RelayWndProc) {
    if (found) UnregisterClassA(RelayWindowClassName, RelayWindowClass.hInstance);
    RegisterClassA(&RelayWindowClass);
  }
  return CreateWindowExA(0, RelayWindowClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                         RelayWindowClass.hInstance, nullptr);
}

void DeallocateRelayWindow() {
  if (HWND window = RelayWindow.exchange(nullptr)) DestroyWindow(window);
}

LRESULT RelayWndProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_HTTPFREE:
      if (TOrvane* instance = LiveInstance(wParam, lParam)) instance->FreeFromRelay();
      return 0;
    case WM_HTTPDESTROY:
      DeallocateRelayWindow();
      return 0;
    case WM_HTTPSYNC:
      if (TOrvane* instance = LiveInstance(wParam, lParam)) instance->RunSyncHandler();
      return 0;
    default:
      return DefWindowProcA(hWnd, Msg, wParam, lParam);
  }
}

// A Start still under way or a handler of the instance running on this thread (a request or a
// handler pumping messages) keeps the instance alive until it returns, which posts the free
// again. The worker is waited for before destruction begins; a handler it delivers meanwhile may
// destroy the instance itself, or start the next request.
void TOrvane::FreeFromRelay() {
  if (!FreeNowOrAfterStart()) return;
  const uint64_t serial = FControl->Serial;
  WaitForWorker();
  if (!relay::IsLive(this, serial)) return;
  if (FFreeOnTerminate) {
    // OnRequestComplete started the next request: the free comes after that one.
    FFreePosted = false;
    if (FInProgress) return;
  }
  delete this;
}

bool TOrvane::OnOwnerThread() const {
  HWND window = RelayWindow;
  return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

DWORD TOrvane::ThreadWaitingForHandlerHere() const {
  const auto entry =
      std::find_if(RunningHandlers.rbegin(), RunningHandlers.rend(),
                   [this](const TRunningHandlerEntry& each) { return each.instance == this; });
  return entry == RunningHandlers.rend() ? 0 : entry->deliveringThread;
}

// Owner thread: runs the handler that another thread handed over, keeping what it raises.
void TOrvane::RunSyncHandler() {
  FSyncException = nullptr;
  if (FControl->Destroying) return;
  const std::shared_ptr<TOrvaneControl> control = FControl;
  const TNotifyEvent handler = FSyncHandler;
  std::exception_ptr raised;
  {
    TRunningHandler running(this, SenderThread(*control));
    try {
      handler(this);
    } catch (...) {
      raised = std::current_exception();
    }
  }
  if (control->Gone) return;
  FSyncException = raised;
  PostDeferredFree();
}

void TOrvane::Synchronize(const TNotifyEvent& Handler) {
  if (FControl->Destroying || !Handler.Assigned()) return;
  const std::shared_ptr<TOrvaneControl> control = FControl;
  HWND window = RelayWindow;
  if (OnOwnerThread()) return RunInPlace(Handler, *control);
  TDeliveryTurn turn(*control);
  if (!turn.Granted()) return;
  // With SynchronizeEvents off, or without a relay window, the handler runs here, still one
  // delivery at a time.
  if (!FSynchronizeEvents || !window) return RunInPlace(Handler, *control);
  FSyncException = nullptr;
  FSyncHandler = Handler;
  SendMessageA(window, WM_HTTPSYNC, 0, reinterpret_cast<LPARAM>(this));
  if (control->Gone) throw TInstanceGone();
  FSyncHandler = TNotifyEvent();
  if (std::exception_ptr raised = std::exchange(FSyncException, nullptr)) {
    std::rethrow_exception(raised);
  }
}

void TOrvane::RunInPlace(const TNotifyEvent& Handler, TOrvaneControl& Control) {
  const TNotifyEvent handler = Handler;
  std::exception_ptr raised;
  {
    TRunningHandler running(this, GetCurrentThreadId());
    try {
      handler(this);
    } catch (...) {
      raised = std::current_exception();
    }
  }
  if (Control.Gone) throw TInstanceGone();
  PostDeferredFree();
  if (raised) std::rethrow_exception(raised);
}

void TOrvane::PostFree() {
  if (FControl->Destroying || FFreePosted.exchange(true)) return;
  if (HWND window = RelayWindow) {
    PostMessageA(window, WM_HTTPFREE, static_cast<WPARAM>(FControl->Serial),
                 reinterpret_cast<LPARAM>(this));
  }
}
