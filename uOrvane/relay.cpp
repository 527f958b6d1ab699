// The relay window: runs handlers on the owner thread and destroys instances there.
#include "relay.h"

#include <atomic>
#include <cassert>

#include "live_instances.h"
#include "request_core.h"
#include "uOrvane.h"

namespace {

std::atomic<HWND> RelayWindow{nullptr};
// Read and changed on the owner thread only (the relay window's): OnOwnerThread asserts it.
int32_t RelayReferences = 0;
DWORD RelayOwnerThread = 0;  // the thread that created the relay window; owner thread only

[[maybe_unused]] bool OnOwnerThread() {
  return RelayOwnerThread == 0 || RelayOwnerThread == GetCurrentThreadId();
}

WNDCLASSA RelayWindowClass = {
    0, RelayWndProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, RelayWindowClassName,
};

// The instance a relay message names: its address in lParam and its serial number in wParam
// (0: any registration).
TOrvane* LiveInstance(WPARAM wParam, LPARAM lParam) {
  // The instance stays live after the look only while its destruction, like this window
  // procedure, runs on the owner thread.
  assert(OnOwnerThread());
  auto* instance = reinterpret_cast<TOrvane*>(lParam);
  return instance && relay::IsLive(instance, wParam) ? instance : nullptr;
}

// Runs a handler; what it raises is kept for the thread that delivered it.
std::exception_ptr RunCatching(const TNotifyEvent& handler, TOrvane* instance) {
  try {
    handler(instance);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Ends the delivery that `delivery` began. The instance destroyed meanwhile unwinds this thread;
// answers PostFree when a free deferred for the delivery is due.
TCoreAction EndDelivery(TRequestCore& core, TCoreEvent delivery) {
  delivery.Kind = TCoreEvent::DeliveryOut;
  const TCoreAction ended = core.Apply(delivery).Action;
  if (ended == TCoreAction::Gone) throw TInstanceGone();
  return ended;
}

}  // namespace

namespace relay {

void TakeReference() {
  assert(OnOwnerThread());
  if (RelayReferences == 0) {
    RelayWindow = AllocateRelayWindow();
    RelayOwnerThread = GetCurrentThreadId();
  }
  ++RelayReferences;
}

void ReleaseReference() {
  assert(OnOwnerThread());
  if (--RelayReferences > 0) return;
  DeallocateRelayWindow();
  RelayOwnerThread = 0;
}

}  // namespace relay

namespace orvane::unit {

HINSTANCE OrvaneModuleHandle() {
  static const HINSTANCE module = RegisterModuleMessageTable("Orvane4", nullptr, 0);
  return module;
}

HWND RelayWindowHandle() {
  return RelayWindow;
}
int32_t RelayWindowRefCount() {
  assert(OnOwnerThread());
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

}  // namespace orvane::unit

// A Start still under way or a handler of the instance running on this thread (a request or a
// handler pumping messages) keeps the instance alive until it returns, which posts the free
// again. The worker is waited for before destruction begins; a handler it delivers meanwhile may
// destroy the instance itself, or start the next request.
void TOrvane::FreeFromRelay() {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (core->Apply({TCoreEvent::FreeWanted}).Action != TCoreAction::Proceed) {
    return;
  }
  core->AwaitOtherThreads(false);
  if (!core->Alive()) return;
  if (FFreeOnTerminate) {
    // OnRequestComplete started the next request: the free comes after that one.
    FFreePosted = false;
    if (core->InProgress()) return;
  }
  delete this;
}

// Owner thread: runs the handler that another thread handed over, keeping what it raises. The
// sender recorded the delivery; a handler that destroys the instance leaves nothing to touch.
// Each record step also answers whether the instance is still there.
void TOrvane::RunSyncHandler() {
  const std::shared_ptr<TRequestCore> core = FCore;
  FSyncException = nullptr;
  TCoreEvent runs(TCoreEvent::DeliveryRuns);
  if (core->Apply(runs).Action == TCoreAction::Gone) return;
  const TNotifyEvent handler = FSyncHandler;
  const std::exception_ptr raised = RunCatching(handler, this);
  runs.Ok = false;
  if (core->Apply(runs).Action == TCoreAction::Gone) return;
  FSyncException = raised;
}

// One delivery at a time among the threads other than the owner (a delivery made from inside a
// handler on the thread holding the turn runs within it); a thread still waiting for the turn
// when destruction begins gives its delivery up. The core records each delivery, so a
// destruction inside the handler knows not to wait for the thread that waits in it. Taking the
// turn answers for the instance's being alive: off the owner thread the instance stays until
// this thread stops working for it.
void TOrvane::Synchronize(const TNotifyEvent& Handler) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!Handler.Assigned()) return;
  HWND window = RelayWindow;
  const DWORD owner = window ? GetWindowThreadProcessId(window, nullptr) : 0;
  if (owner == GetCurrentThreadId()) {
    if (core->Alive()) RunInPlace(Handler);
    return;
  }
  // With SynchronizeEvents off, or without a relay window, the handler runs here.
  const bool inPlace = !FSynchronizeEvents || !window;
  TCoreEvent delivery(TCoreEvent::DeliveryIn);
  delivery.OnThread = inPlace ? delivery.Thread : owner;
  if (!core->TakeTurnFor(delivery)) return;
  const TTurnTaken turn(*core);
  if (inPlace) return RunDelivered(Handler, delivery);
  FSyncException = nullptr;
  FSyncHandler = Handler;
  SendMessageA(window, WM_HTTPSYNC, static_cast<WPARAM>(core->Serial),
               reinterpret_cast<LPARAM>(this));
  if (EndDelivery(*core, delivery) == TCoreAction::PostFree) RepostFree();
  FSyncHandler = TNotifyEvent();
  if (std::exception_ptr raised = std::exchange(FSyncException, nullptr)) {
    std::rethrow_exception(raised);
  }
}

void TOrvane::RunInPlace(const TNotifyEvent& Handler) {
  TCoreEvent delivery(TCoreEvent::DeliveryIn);
  delivery.OnThread = delivery.Thread;
  FCore->Apply(delivery);
  RunDelivered(Handler, delivery);
}

// Runs the handler of `Delivery`, begun on this thread, and ends the delivery.
void TOrvane::RunDelivered(const TNotifyEvent& Handler, const TCoreEvent& Delivery) {
  const std::shared_ptr<TRequestCore> core = FCore;
  const TNotifyEvent handler = Handler;
  const std::exception_ptr raised = RunCatching(handler, this);
  if (EndDelivery(*core, Delivery) == TCoreAction::PostFree) RepostFree();
  if (raised) std::rethrow_exception(raised);
}

// A parked pass is ended here, as Stop ends it.
void TOrvane::PostFree() {
  UnlessGone([this] {
    if (!FCore->Alive()) return;
    FStopping = true;
    const TCoreAnswer answer = FCore->Apply({TCoreEvent::Stop});
    if (answer.Action == TCoreAction::EndParked) EndParkedPass(answer.Ticket);
    PostFreeMessage();
  });
}

void TOrvane::PostFreeMessage() {
  if (!FCore->Alive() || FFreePosted.exchange(true)) return;
  RepostFree();
}

void TOrvane::RepostFree() {
  if (HWND window = RelayWindow) {
    PostMessageA(window, WM_HTTPFREE, static_cast<WPARAM>(FCore->Serial),
                 reinterpret_cast<LPARAM>(this));
  }
}
