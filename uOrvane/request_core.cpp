// The request core's transitions and waits.
#include "request_core.h"

#include <algorithm>
#include <utility>

#include "core_trace.h"

namespace {

template <class Values, class T>
void EraseOne(Values& values, const T& value) {
  const auto found = std::find(values.begin(), values.end(), value);
  if (found != values.end()) values.erase(found);
}

// The handler of `delivery` runs on `thread` now (exact when `thread` is the caller's).
bool RunsOn(const TDelivery& delivery, DWORD thread) {
  return delivery.On == thread && delivery.Running.load(std::memory_order_acquire);
}

}  // namespace

void TRequestCore::NotifyChanged() {
  Changed.NotifyAll();
}

void TRequestCore::NotifyTurnFreed(bool all) {
  if (all) {
    TurnFreed.NotifyAll();
  } else {
    TurnFreed.NotifyOne();
  }
}

TRequestCore::TWatched TRequestCore::WatchedLocked() const {
  if (!Latest)
    return {Phase, nullptr, TRequestPhase::Idle, TRequestTicket::TKept::None, nullptr, false};
  return {Phase, Latest.get(), Latest->Phase, Latest->Kept, Latest->Request, Latest->CheckPending};
}

TRequestCore::TRequestCore(TOrvane* instance, uint64_t serial)
    : Instance(instance), Serial(serial), OwnerWake(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TRequestCore::~TRequestCore() {
  CloseHandle(OwnerWake);
}

struct TRequestCore::TAfterApply {
  bool Changed = false;
  bool Going = false;
  bool WakeOwner = false;
  TCoreTraceLine Trace{};
  std::shared_ptr<TRequestTicket> Traced;  // held until its phase after the event is read
};

// Most events change nothing that a wait looks at (a notification entering, a delivery ending):
// those wake no one.
TCoreAnswer TRequestCore::Apply(const TCoreEvent& event) {
  TAfterApply after;
  TCoreAnswer answer;
  {
    std::lock_guard lock(Lock);
    answer = ApplyHeld(event, after);
  }
  FinishApply(event, answer, after);
  return answer;
}

TCoreAnswer TRequestCore::ApplyHeld(const TCoreEvent& event, TAfterApply& after) {
  const TWatched before = WatchedLocked();
  if (CoreTraceOn) [[unlikely]] {
    after.Traced = event.Ticket ? event.Ticket : Latest;
    after.Trace.Ticket = after.Traced.get();
    if (after.Traced) after.Trace.Before = after.Traced->Phase;
  }
  const TCoreAnswer answer = ApplyLocked(event);
  after.Changed = event.Kind == TCoreEvent::Stop || !(WatchedLocked() == before);
  after.Going = before.Phase == TInstancePhase::Alive && Phase != TInstancePhase::Alive;
  after.WakeOwner = std::exchange(OwnerWakeDue, false);
  if (CoreTraceOn) [[unlikely]] {
    if (after.Traced) after.Trace.After = after.Traced->Phase;
    after.Trace.Instance = Phase;
  }
  return answer;
}

void TRequestCore::FinishApply(const TCoreEvent& event, const TCoreAnswer& answer,
                               TAfterApply& after) {
  if (after.WakeOwner) SetEvent(OwnerWake);
  if (after.Changed) NotifyChanged();
  if (after.Going) NotifyTurnFreed(true);  // every waiter for the turn gives up
  if (CoreTraceOn) [[unlikely]] {
    after.Trace.Core = Serial;
    after.Trace.Thread = GetCurrentThreadId();
    after.Trace.Event = event.Kind;
    after.Trace.Answer = answer.Action;
    WriteCoreTrace(after.Trace);
  }
}

TCoreAnswer TRequestCore::ApplyLocked(const TCoreEvent& event) {
  TRequestTicket* ticket = event.Ticket.get();
  switch (event.Kind) {
    case TCoreEvent::Start:
      return Start(event.Ticket);
    case TCoreEvent::StartEnded:
      return StartEnded(*ticket, !event.Ok);
    case TCoreEvent::Opened:
      ticket->Request = event.Handle;
      ticket->Self = event.Ticket;
      return {};
    case TCoreEvent::SendIssued:
      ticket->CheckPending = true;
      ticket->SendPending = true;
      return {};
    case TCoreEvent::CallReturned:
      return CallReturned(*ticket, event.Ok);
    case TCoreEvent::ReadPended:
      ticket->Kept = TRequestTicket::TKept::None;
      if (ticket->Phase == TRequestPhase::Reading) ticket->Phase = TRequestPhase::WaitingForData;
      return {};
    case TCoreEvent::Park:
      return Park(*ticket, event.Thread);
    case TCoreEvent::ReadTaken:
      return ReadTaken(*ticket);
    case TCoreEvent::Completed:
      return Completed(event);
    case TCoreEvent::ReadFailureTold:
      if (ticket->Phase != TRequestPhase::WaitingForData) return {};
      ticket->Kept = TRequestTicket::TKept::Failure;
      return ResumeIfParked(*ticket, event.Thread);
    case TCoreEvent::AuthEnded:
      if (ticket->Phase != TRequestPhase::Done) ticket->Phase = TRequestPhase::Failed;
      return {};
    case TCoreEvent::Cleanup:
      return Cleanup(ticket);
    case TCoreEvent::Closing:
      return Closing(*ticket);
    case TCoreEvent::WorkerEnded:
      return WorkerEnded(*ticket, event.Thread);
    case TCoreEvent::Stop:
      return Stop(event);
    case TCoreEvent::TakeParked:
      return ResumeIfParked(*ticket, event.Thread);
    case TCoreEvent::StopAsked:
      if (InProgressLocked() && !Latest->BodyEnded) Latest->Stopped = true;
      return {};
    case TCoreEvent::BodyEnded:
      // Whatever Stop came meanwhile cut nothing; after the cleanup the end is no longer taken.
      if (ticket->Phase == TRequestPhase::Done || ticket->Phase == TRequestPhase::Closed) return {};
      ticket->BodyEnded = true;
      ticket->Stopped = false;
      return {};
    case TCoreEvent::NotificationIn:
      return NotificationIn(event);
    case TCoreEvent::NotificationOut:
      EraseOne(Working, TWorking{event.Thread, TRole::Notification, ticket});
      WakeOwner();
      return {};
    case TCoreEvent::DeliveryIn:
      Deliveries.push_back(event.Delivery);
      return {};
    case TCoreEvent::DeliveryRuns:
      if (Phase != TInstancePhase::Alive) return {TCoreAction::Gone};
      if (std::find(Deliveries.begin(), Deliveries.end(), event.Delivery) == Deliveries.end()) {
        Deliveries.push_back(event.Delivery);
      }
      event.Delivery->Running.store(true, std::memory_order_relaxed);
      return {TCoreAction::Proceed};
    case TCoreEvent::DeliveryOut:
      return DeliveryOut(event);
    case TCoreEvent::FreeWanted:
      return FreeWanted(event.Thread);
    case TCoreEvent::EndQueued:
      return EndQueued(event);
    case TCoreEvent::EndRuns:
      return EndRuns(event.Thread);
    case TCoreEvent::EndRan:
      return EndRan(event);
    case TCoreEvent::ClosingDue:
      return ClosingDue(*ticket);
    case TCoreEvent::BeginDestruction:
      Phase = TInstancePhase::Destroying;
      FreeDeferred = false;
      return {};
    case TCoreEvent::EndDestruction: {
      // The latest ticket holds the core: the cycle ends here. The ends still queued are not run
      // (their messages find no instance); a ticket's release takes no lock.
      Phase = TInstancePhase::Gone;
      QueuedEnds.clear();
      TCoreAnswer answer;
      answer.Released = std::move(Latest);
      return answer;
    }
  }
  return {};
}

// A request runs from its Start until it fails, is cleaned up, or (synchronous) its Start returns.
bool TRequestCore::InProgressLocked() const {
  if (!Latest) return false;
  switch (Latest->Phase) {
    case TRequestPhase::Starting:
    case TRequestPhase::Sent:
    case TRequestPhase::Reading:
    case TRequestPhase::WaitingForData:
      return true;
    default:
      return false;
  }
}

// The new request supersedes whatever is left of the previous one.
TCoreAnswer TRequestCore::Start(const std::shared_ptr<TRequestTicket>& ticket) {
  if (InProgressLocked()) return {TCoreAction::Refuse};
  ticket->Phase = TRequestPhase::Starting;
  Latest = ticket;
  ++StartsUnderWay;
  return {TCoreAction::Proceed};
}

// A synchronous request is over when its Start returns; an asynchronous one whose Start raised
// failed. A free that waited for the Start is posted now.
TCoreAnswer TRequestCore::StartEnded(TRequestTicket& ticket, bool raised) {
  --StartsUnderWay;
  const bool running = ticket.Phase == TRequestPhase::Starting ||
                       ticket.Phase == TRequestPhase::Reading ||
                       ticket.Phase == TRequestPhase::WaitingForData;
  if (running && (raised || !ticket.Async)) ticket.Phase = TRequestPhase::Failed;
  return PostFreeIfDue();
}

// A read that did not go pending is over; a send that did waits for its completion (which may
// have come already: then the send's phase was left behind).
TCoreAnswer TRequestCore::CallReturned(TRequestTicket& ticket, bool pending) {
  ticket.CheckPending = false;
  if (!pending) ticket.SendPending = false;
  if (ticket.Phase == TRequestPhase::WaitingForData && !pending) {
    ticket.Phase = TRequestPhase::Reading;
  } else if (pending && ticket.SendPending &&
             (ticket.Phase == TRequestPhase::Starting || ticket.Phase == TRequestPhase::Reading)) {
    ticket.Phase = TRequestPhase::Sent;
  }
  return {};
}

// A completion answers the pending send (which runs the pass here, on the lane) or the pending
// read (which goes on with the parked pass here). A completion of a request cleaned up or
// superseded is not taken.
TCoreAnswer TRequestCore::Completed(const TCoreEvent& event) {
  TRequestTicket* ticket = Latest.get();
  if (!ticket || ticket->Request != event.Handle) {
    // Without a request (a completion reported directly), a failure is still reported.
    if (!ticket && !event.Ok) return {TCoreAction::ReportSendFailure};
    return {TCoreAction::Refuse};
  }
  if (ticket->SendPending) {
    ticket->SendPending = false;
    if (!event.Ok) {
      ticket->Phase = TRequestPhase::Failed;
      return {TCoreAction::ReportSendFailure, nullptr, Latest};
    }
    ticket->Phase = TRequestPhase::Reading;
    if (Phase != TInstancePhase::Alive) return {TCoreAction::Refuse};
    return TakeRole(*ticket, event.Thread, TCoreAction::RunPass);
  }
  if (ticket->Phase != TRequestPhase::WaitingForData) return {TCoreAction::Refuse};
  if (!event.Ok) return {TCoreAction::ReportReadFailure, nullptr, Latest};
  ticket->Kept = TRequestTicket::TKept::Data;
  return ResumeIfParked(*ticket, event.Thread);
}

// The thread is recorded as the pass's, so the destructor and Cleanup wait for it.
TCoreAnswer TRequestCore::TakeRole(TRequestTicket& ticket, DWORD thread, TCoreAction action) {
  ticket.WorkerRunning = true;
  ticket.Parked = false;
  Working.push_back({thread, TRole::Pass, &ticket});
  return {action, nullptr, ticket.shared_from_this()};
}

TCoreAnswer TRequestCore::ResumeIfParked(TRequestTicket& ticket, DWORD thread) {
  if (!ticket.Parked || Phase != TInstancePhase::Alive || Latest.get() != &ticket) return {};
  return TakeRole(ticket, thread, TCoreAction::ResumePass);
}

// The pass gives up its role while its read pends, unless what it waits for came meanwhile, an
// end was asked, or the request is no longer the instance's: then it goes on and ends.
TCoreAnswer TRequestCore::Park(TRequestTicket& ticket, DWORD thread) {
  const bool waits = Phase == TInstancePhase::Alive && Latest.get() == &ticket &&
                     ticket.Phase == TRequestPhase::WaitingForData &&
                     ticket.Kept == TRequestTicket::TKept::None && !ticket.EndWanted;
  if (!waits) return {TCoreAction::Again};
  ticket.Parked = true;
  ticket.WorkerRunning = false;
  EraseOne(Working, TWorking{thread, TRole::Pass, &ticket});
  WakeOwner();
  return {};
}

TCoreAnswer TRequestCore::ReadTaken(TRequestTicket& ticket) {
  const bool delivered = Phase == TInstancePhase::Alive && Latest.get() == &ticket &&
                         ticket.Kept == TRequestTicket::TKept::Data;
  if (ticket.Phase == TRequestPhase::WaitingForData) ticket.Phase = TRequestPhase::Reading;
  ticket.Kept = TRequestTicket::TKept::None;
  return {delivered ? TCoreAction::Proceed : TCoreAction::Refuse};
}

// The pass is asked to end. A parked one has no thread: the asker ends it (EndParked).
TCoreAnswer TRequestCore::Stop(const TCoreEvent& event) {
  TRequestTicket* ticket = event.Ticket ? event.Ticket.get() : Latest.get();
  if (!ticket) return {};
  ticket->EndWanted = true;
  if (!ticket->Parked || Phase != TInstancePhase::Alive) return {};
  return {TCoreAction::EndParked, nullptr, ticket->shared_from_this()};
}

// The latest request's handle is taken out: a completion of it that comes later is not taken,
// nor any notification but its closing.
TCoreAnswer TRequestCore::Cleanup(TRequestTicket* ticket) {
  if (!ticket) ticket = Latest.get();
  if (!ticket) return {};
  ticket->SendPending = false;
  if (ticket->Phase != TRequestPhase::Closed) ticket->Phase = TRequestPhase::Done;
  const HINTERNET request = std::exchange(ticket->Request, nullptr);
  if (!request) return {};
  return {TCoreAction::CloseHandle, request};
}

TCoreAnswer TRequestCore::Closing(TRequestTicket& ticket) {
  ticket.Phase = TRequestPhase::Closed;
  ticket.Request = nullptr;
  TCoreAnswer answer;
  answer.Released = std::move(ticket.Self);
  return answer;
}

TCoreAnswer TRequestCore::WorkerEnded(TRequestTicket& ticket, DWORD thread) {
  ticket.WorkerRunning = false;
  ticket.Parked = false;
  EraseOne(Working, TWorking{thread, TRole::Pass, &ticket});
  WakeOwner();
  return {};
}

// Progress of a request that was cleaned up or superseded would overwrite the next request's
// state: only the latest request's notifications are taken, and of a closed handle only its
// closing (which frees the component with FreeOnTerminate and signals DoneEvent). The closing of a
// parked pass asked to end takes the pass's role: the lane ends the pass after the callback.
TCoreAnswer TRequestCore::NotificationIn(const TCoreEvent& event) {
  if (Phase != TInstancePhase::Alive) return {TCoreAction::Refuse};
  TRequestTicket& ticket = *event.Ticket;
  const bool closing = event.Status == INTERNET_STATUS_HANDLE_CLOSING;
  const bool open = Latest == event.Ticket && ticket.Phase != TRequestPhase::Done &&
                    ticket.Phase != TRequestPhase::Closed;
  // Once an end is asked, progress no longer counts; a completion still does.
  const bool progress = !closing && event.Status != INTERNET_STATUS_REQUEST_COMPLETE;
  if (!closing && (!open || (progress && ticket.EndWanted))) return {TCoreAction::Refuse};
  Working.push_back({event.Thread, TRole::Notification, &ticket});
  if (closing && ticket.EndWanted) {
    const TCoreAnswer resume = ResumeIfParked(ticket, event.Thread);
    if (resume.Action == TCoreAction::ResumePass) return resume;
  }
  return {TCoreAction::Proceed};
}

TCoreAnswer TRequestCore::DeliveryOut(const TCoreEvent& event) {
  EraseOne(Deliveries, event.Delivery);
  if (Phase != TInstancePhase::Alive) return {TCoreAction::Gone};
  return PostFreeIfDue();
}

// A free waits for Start calls under way and for handlers of the instance running on the owner
// thread (a request or a handler pumping messages): their end posts it again.
TCoreAnswer TRequestCore::FreeWanted(DWORD thread) {
  if (Phase != TInstancePhase::Alive) return {TCoreAction::Refuse};
  const bool handlerHere = std::any_of(Deliveries.begin(), Deliveries.end(),
                                       [&](const TDelivery* d) { return RunsOn(*d, thread); });
  if (StartsUnderWay > 0 || handlerHere) {
    FreeDeferred = true;
    return {TCoreAction::Defer};
  }
  return {TCoreAction::Proceed};
}

// A deferred free is posted once no Start call and no delivery holds it back.
TCoreAnswer TRequestCore::PostFreeIfDue() {
  if (!FreeDeferred || StartsUnderWay > 0 || !Deliveries.empty()) return {};
  FreeDeferred = false;
  return {TCoreAction::PostFree};
}

// Only the lane, inside its callback (the completion it serves the pass from), queues the end: a
// thread that ends a parked pass (Stop, Cleanup) runs the handlers before it returns. From here
// to EndRan the owner thread holds the End role, so Stop and the destructor on another thread
// wait for it as they waited for the lane.
TCoreAnswer TRequestCore::EndQueued(const TCoreEvent& event) {
  const bool inCallback =
      std::find(Working.begin(), Working.end(),
                TWorking{event.Thread, TRole::Notification, event.Ticket.get()}) != Working.end();
  if (Phase != TInstancePhase::Alive || !inCallback) return {TCoreAction::Refuse};
  Working.push_back({event.Owner, TRole::End, event.Ticket.get()});
  QueuedEnds.push_back({event.Ticket});
  return {TCoreAction::Proceed};
}

// The owner's messages come in the order the ends were queued; one that runs inside another's
// handler (a handler that processes messages) takes the next.
TCoreAnswer TRequestCore::EndRuns(DWORD thread) {
  const auto next = std::find_if(QueuedEnds.begin(), QueuedEnds.end(),
                                 [](const TQueuedEnd& end) { return !end.Running; });
  if (next == QueuedEnds.end()) return {TCoreAction::Refuse};
  if (Phase != TInstancePhase::Alive) {
    EraseOne(Working, TWorking{thread, TRole::End, next->Ticket.get()});
    QueuedEnds.erase(next);
    WakeOwner();
    return {TCoreAction::Gone};
  }
  next->Running = true;
  return {TCoreAction::Proceed, nullptr, next->Ticket};
}

TCoreAnswer TRequestCore::EndRan(const TCoreEvent& event) {
  const TRequestTicket* ticket = event.Ticket.get();
  const auto end = std::find_if(QueuedEnds.begin(), QueuedEnds.end(),
                                [&](const TQueuedEnd& e) { return e.Ticket.get() == ticket; });
  if (end == QueuedEnds.end()) return {};
  const bool closingHeld = end->ClosingHeld;
  QueuedEnds.erase(end);
  const auto role = std::find_if(Working.begin(), Working.end(), [&](const TWorking& w) {
    return w.Role == TRole::End && w.Ticket == ticket;
  });
  if (role != Working.end()) Working.erase(role);
  WakeOwner();
  if (!closingHeld || Phase != TInstancePhase::Alive) return {};
  return {TCoreAction::SignalClosed};
}

TCoreAnswer TRequestCore::ClosingDue(const TRequestTicket& ticket) {
  const auto end = std::find_if(QueuedEnds.begin(), QueuedEnds.end(),
                                [&](const TQueuedEnd& e) { return e.Ticket.get() == &ticket; });
  if (end == QueuedEnds.end()) return {TCoreAction::Proceed};
  end->ClosingHeld = true;
  return {TCoreAction::Defer};
}

void TRequestCore::WakeOwner() {
  if (OwnerWaits > 0) OwnerWakeDue = true;
}

void TRequestCore::SignalOwnerIfDue(std::unique_lock<std::mutex>& lock) {
  if (!std::exchange(OwnerWakeDue, false)) return;
  lock.unlock();
  SetEvent(OwnerWake);
  lock.lock();
}

bool TRequestCore::Alive() {
  std::lock_guard lock(Lock);
  return Phase == TInstancePhase::Alive;
}

bool TRequestCore::StillMine(const TRequestTicket& ticket) {
  std::lock_guard lock(Lock);
  return Phase == TInstancePhase::Alive && Latest.get() == &ticket;
}

bool TRequestCore::InProgress() {
  std::lock_guard lock(Lock);
  return InProgressLocked();
}

std::shared_ptr<TRequestTicket> TRequestCore::Current() {
  std::lock_guard lock(Lock);
  return Latest;
}

bool TRequestCore::EndedAsFailed() {
  std::lock_guard lock(Lock);
  return Latest && Latest->Phase == TRequestPhase::Failed;
}

bool TRequestCore::Stopped() {
  std::lock_guard lock(Lock);
  return Latest && Latest->Stopped;
}

bool TRequestCore::WorkerRunning() {
  std::lock_guard lock(Lock);
  return (Latest && (Latest->WorkerRunning || Latest->Parked)) ||
         std::any_of(Working.begin(), Working.end(),
                     [](const TWorking& w) { return w.Role != TRole::Notification; });
}

bool TRequestCore::OnWorkerThread() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard lock(Lock);
  return std::any_of(Working.begin(), Working.end(),
                     [&](const TWorking& w) { return w.Role == TRole::Pass && w.Thread == self; });
}

bool TRequestCore::NotificationHandlerOnThisThread() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard lock(Lock);
  return std::any_of(Deliveries.begin(), Deliveries.end(), [&](const TDelivery* d) {
    return RunsOn(*d, self) && std::any_of(Working.begin(), Working.end(), [&](const TWorking& w) {
             return w.Role == TRole::Notification && w.Thread == d->From;
           });
  });
}

bool TRequestCore::InsideHandlerOnThisThread() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard lock(Lock);
  return std::any_of(Deliveries.begin(), Deliveries.end(),
                     [&](const TDelivery* d) { return RunsOn(*d, self); });
}

// Almost always the call was checked before its completion comes.
void TRequestCore::AwaitCheck(HINTERNET request) {
  std::unique_lock lock(Lock);
  const auto checked = [&] {
    return Phase != TInstancePhase::Alive || !Latest || Latest->Request != request ||
           !Latest->CheckPending;
  };
  if (checked()) return;
#if ORVANE_TEST_SEAMS
  // Only a completion that has to wait is counted, and tells the waits on Changed (a test
  // watches for it).
  ++CompletionsAtCheck;
  lock.unlock();
  NotifyChanged();
  lock.lock();
#endif
  Changed.Await(lock, checked);
#if ORVANE_TEST_SEAMS
  --CompletionsAtCheck;
#endif
}

#if ORVANE_TEST_SEAMS
bool TRequestCore::AwaitCompletionAtCheckForTesting(std::chrono::milliseconds limit) {
  std::unique_lock lock(Lock);
  return Changed.AwaitUntil(lock, std::chrono::steady_clock::now() + limit,
                            [&] { return CompletionsAtCheck > 0; });
}
#endif

bool TRequestCore::TakeTurnLocked(std::unique_lock<std::mutex>& lock, DWORD self, int depth) {
  TurnQueue.push_back(self);
  TurnWaiters.store(TurnQueue.size(), std::memory_order_relaxed);
  WakeOwner();  // a Start waiting for this thread's writes looks again
  SignalOwnerIfDue(lock);
  TurnFreed.Await(lock, [&] {
    return Phase != TInstancePhase::Alive ||
           (TurnHolder == 0 && (TurnYieldedTo == 0 || TurnYieldedTo == self));
  });
  EraseOne(TurnQueue, self);
  TurnWaiters.store(TurnQueue.size(), std::memory_order_relaxed);
  if (TurnYieldedTo == self) TurnYieldedTo = 0;
  if (Phase != TInstancePhase::Alive) return false;
  TurnHolder = self;
  TurnDepth = depth;
  return true;
}

bool TRequestCore::TakeTurnHeld(std::unique_lock<std::mutex>& lock) {
  const DWORD self = GetCurrentThreadId();
  if (Phase != TInstancePhase::Alive) return false;
  if (TurnHolder == self) {
    ++TurnDepth;
    return true;
  }
  return TakeTurnLocked(lock, self, 1);
}

// One lock step for the turn and the delivery's record (the pass holds the turn already: a
// chunk's delivery takes it again without waiting).
bool TRequestCore::TakeTurnFor(const TCoreEvent& delivery) {
  TAfterApply after;
  TCoreAnswer answer;
  {
    std::unique_lock lock(Lock);
    if (!TakeTurnHeld(lock)) return false;
    answer = ApplyHeld(delivery, after);
  }
  FinishApply(delivery, answer, after);
  return true;
}

bool TRequestCore::TakeTurnIfMine(const TRequestTicket& ticket) {
  {
    std::unique_lock lock(Lock);
    if (!TakeTurnHeld(lock)) return false;
    if (Phase == TInstancePhase::Alive && Latest.get() == &ticket) return true;
    if (!GiveTurnLocked()) return false;
  }
  NotifyTurnFreed(false);
  return false;
}

TCoreAnswer TRequestCore::GiveTurnAndApply(const TCoreEvent& event) {
  TAfterApply after;
  TCoreAnswer answer;
  bool freed = false;
  {
    std::lock_guard lock(Lock);
    freed = GiveTurnLocked();
    answer = ApplyHeld(event, after);
  }
  FinishApply(event, answer, after);
  if (freed) NotifyTurnFreed(false);
  return answer;
}

bool TRequestCore::GiveTurnLocked() {
  if (TurnHolder != GetCurrentThreadId() || --TurnDepth > 0) return false;
  TurnHolder = 0;
  return true;
}

void TRequestCore::GiveTurn() {
  {
    std::lock_guard lock(Lock);
    if (!GiveTurnLocked()) return;
  }
  NotifyTurnFreed(false);
}

bool TRequestCore::YieldTurn(const TRequestTicket& ticket) {
  if (TurnWaiters.load(std::memory_order_relaxed) == 0) return true;
  const DWORD self = GetCurrentThreadId();
  std::unique_lock lock(Lock);
  if (TurnHolder == self && !TurnQueue.empty()) {
    const int depth = std::exchange(TurnDepth, 0);
    TurnHolder = 0;
    TurnYieldedTo = TurnQueue.front();
    NotifyTurnFreed(true);
    TakeTurnLocked(lock, self, depth);
  }
  return Phase == TInstancePhase::Alive && Latest.get() == &ticket;
}

// The threads that `self` waits for: not itself, nor one whose handler runs on it (that one waits
// for `self`, and unwinds on its own when its delivery returns).
template <class Counts>
bool TRequestCore::AnyWorkingFor(DWORD self, Counts counts) const {
  return std::any_of(Working.begin(), Working.end(), [&](const TWorking& working) {
    if (working.Thread == self || !counts(working)) return false;
    return std::none_of(Deliveries.begin(), Deliveries.end(), [&](const TDelivery* d) {
      return d->From == working.Thread && RunsOn(*d, self);
    });
  });
}

// Processes sent messages until `busy` no longer holds; every thread that stops working for the
// instance sets OwnerWake while this wait is registered.
template <class Busy>
void TRequestCore::AwaitOwnerWake(Busy busy) {
  std::unique_lock lock(Lock);
  ++OwnerWaits;
  while (busy()) {
    ResetEvent(OwnerWake);
    lock.unlock();
    HANDLE wake = OwnerWake;
    MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, 0);
    lock.lock();
  }
  --OwnerWaits;
}

// A notification thread writes the instance's state before it delivers the event: one that waits
// for the delivery turn has written already.
void TRequestCore::AwaitNotificationsWritten() {
  const DWORD self = GetCurrentThreadId();
  AwaitOwnerWake([&] {
    return AnyWorkingFor(self, [&](const TWorking& working) {
      return working.Role == TRole::Notification &&
             std::find(TurnQueue.begin(), TurnQueue.end(), working.Thread) == TurnQueue.end();
    });
  });
}

bool TRequestCore::SoleWriterFor(const TRequestTicket* ticket) {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard lock(Lock);
  return !AnyWorkingFor(self, [&](const TWorking& w) { return w.Ticket == ticket; });
}

void TRequestCore::AwaitOtherThreads(bool notifications) {
  const DWORD self = GetCurrentThreadId();
  AwaitOwnerWake([&] {
    return AnyWorkingFor(self, [&](const TWorking& working) {
      return working.Role != TRole::Notification || notifications;
    });
  });
}
