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
// The thread that created the relay window: changed by that thread, set before the window is
// published and cleared after it is withdrawn; read by any delivering thread
// (GetWindowThreadProcessId would take the window services' process-wide lock per delivery).
std::atomic<DWORD> RelayOwnerThread{0};

// One hand-off of a handler to the owner thread, on the sending thread's stack; its address is
// WM_HTTPSYNC's lParam. The owner runs the handler and leaves what it raised here before the send
// returns, and touches nothing of it afterwards.
struct TSyncCall {
  TDelivery Delivery;
  TRequestCore& Core;
  const TNotifyEvent& Handler;  // a field of the instance, copied by the owner before it runs
  std::exception_ptr Raised;
};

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

// The end of a delivery: the instance destroyed meanwhile unwinds this thread; answers PostFree
// when a free deferred for the delivery is due.
TCoreAction Unwound(TCoreAction ended) {
  if (ended == TCoreAction::Gone) throw TInstanceGone();
  return ended;
}

// Owner thread: runs the handler another thread handed over, keeping what it raises for that
// thread. One lock step: the core answers whether the instance is still there and marks the
// delivery running; its end is marked without the lock (the sender ends the delivery).
void RunSentHandler(TSyncCall& call) {
  TCoreEvent runs(TCoreEvent::DeliveryRuns);
  runs.Delivery = &call.Delivery;
  if (call.Core.Apply(runs).Action == TCoreAction::Gone) return;
  const TNotifyEvent handler = call.Handler;
  call.Raised = RunCatching(handler, call.Core.Instance);
  call.Delivery.Running.store(false, std::memory_order_release);
}

}  // namespace

namespace relay {

void TakeReference() {
  assert(OnOwnerThread());
  if (RelayReferences == 0) {
    RelayOwnerThread = GetCurrentThreadId();
    RelayWindow = AllocateRelayWindow();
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
      RunSentHandler(*reinterpret_cast<TSyncCall*>(lParam));
      return 0;
    case WM_HTTPEND:
      if (TOrvane* instance = LiveInstance(wParam, lParam)) instance->RunQueuedEnd();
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

// One delivery at a time among the threads other than the owner (a delivery made from inside a
// handler on the thread holding the turn runs within it); a thread still waiting for the turn
// when destruction begins gives its delivery up. The core records each delivery, so a
// destruction inside the handler knows not to wait for the thread that waits in it. Taking the
// turn answers for the instance's being alive: off the owner thread the instance stays until
// this thread stops working for it. A sent delivery's record carries the handler to the owner and
// its exception back; ending the delivery gives the turn back in the same lock step.
void TOrvane::Synchronize(const TNotifyEvent& Handler) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!Handler.Assigned()) return;
  const HWND window = RelayWindow;
  const DWORD owner = window ? RelayOwnerThread.load() : 0;
  const DWORD self = GetCurrentThreadId();
  if (owner == self) {
    if (core->Alive()) RunInPlace(Handler);
    return;
  }
  // With SynchronizeEvents off, or without a relay window, the handler runs here.
  const bool inPlace = !FSynchronizeEvents || !window;
  TSyncCall call{TDelivery(inPlace ? self : owner), *core, Handler, nullptr};
  // The pass sends from under the turn it holds: the owner lists the delivery as it runs it, so
  // the send costs the core one lock step, its end.
  const bool listedByOwner = !inPlace && core->HoldsTurn();
  TCoreEvent delivery(TCoreEvent::DeliveryIn);
  delivery.Delivery = &call.Delivery;
  if (!listedByOwner && !core->TakeTurnFor(delivery)) return;
  TDeliveryTaken taken(*core, call.Delivery, !listedByOwner);
  if (inPlace) {
    const TNotifyEvent handler = Handler;
    call.Raised = RunCatching(handler, this);
  } else {
    SendMessageA(window, WM_HTTPSYNC, 0, reinterpret_cast<LPARAM>(&call));
  }
  if (Unwound(taken.End()) == TCoreAction::PostFree) RepostFree();
  if (call.Raised) std::rethrow_exception(call.Raised);
}

// On the owner thread, without the turn: one delivery begun and ended here.
void TOrvane::RunInPlace(const TNotifyEvent& Handler) {
  const std::shared_ptr<TRequestCore> core = FCore;
  TDelivery record(GetCurrentThreadId());
  TCoreEvent delivery(TCoreEvent::DeliveryIn);
  delivery.Delivery = &record;
  core->Apply(delivery);
  const TNotifyEvent handler = Handler;
  const std::exception_ptr raised = RunCatching(handler, this);
  delivery.Kind = TCoreEvent::DeliveryOut;
  if (Unwound(core->Apply(delivery).Action) == TCoreAction::PostFree) RepostFree();
  if (raised) std::rethrow_exception(raised);
}

// The lane's pass ends without waiting for the owner thread: OnRequestComplete is queued there
// with the sent messages (so an owner waiting in MsgWaitForMultipleObjects runs it as it ran the
// send), and the owner holds the end's role until it has run it. The closing notification, which
// comes on the lane after the pass, leaves its DoneEvent and free to that end. Only a component
// that holds a reference to the relay window queues: the window outlives it, so the message is
// never dropped while the instance waits for it.
bool TOrvane::QueueEndToOwner(const std::shared_ptr<TRequestTicket>& Ticket) {
  const HWND window = RelayWindow;
  if (!window || !FHoldsRelayReference || !FSynchronizeEvents || !FOnRequestComplete.Assigned()) {
    return false;
  }
  TCoreEvent queued(TCoreEvent::EndQueued, Ticket);
  queued.Owner = RelayOwnerThread;
  if (queued.Owner == GetCurrentThreadId()) return false;
  if (FCore->Apply(queued).Action != TCoreAction::Proceed) return false;
  if (SendNotifyMessageA(window, WM_HTTPEND, static_cast<WPARAM>(FCore->Serial),
                         reinterpret_cast<LPARAM>(this))) {
    return true;
  }
  FCore->Apply({TCoreEvent::EndRan, Ticket});
  return false;
}

// Owner thread: OnRequestComplete of a request whose lane has moved on. What its handler raises
// ends here as it ended on the lane: the request is cleaned up unless a handler started the next
// one. Then what the closing notification held back is done, unless the handler destroyed the
// instance.
void TOrvane::RunQueuedEnd() {
  const std::shared_ptr<TRequestCore> core = FCore;
  const TCoreAnswer runs = core->Apply({TCoreEvent::EndRuns});
  if (runs.Action != TCoreAction::Proceed) return;
  const std::shared_ptr<TRequestTicket>& ticket = runs.Ticket;
  UnlessGone([&] {
    Guarded(
        [this] {
          if (FOnRequestComplete.Assigned()) RunInPlace(FOnRequestComplete);
        },
        [&] {
          if (core->StillMine(*ticket)) Cleanup();
        });
  });
  if (core->Apply({TCoreEvent::EndRan, ticket}).Action == TCoreAction::SignalClosed) {
    SignalRequestClosed();
  }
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
