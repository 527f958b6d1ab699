// The worker of an asynchronous request: a role, not a thread. The request's lane (the library's
// notification thread that delivers its send's completion) runs the pass in place; a pass whose
// read pends parks, and the read's completion, on the same lane, goes on with it. No thread is
// made for a request, and a pass never runs beside its request's status callback.
#include <memory>

#include "request_core.h"
#include "uOrvane.h"

// Serves the pass while this thread holds the role (the core recorded it, so the destructor waits
// for it): runs it, and parks it when its read pends, unless the core says it must go on at once.
// The pass holds the delivery turn (given up between chunks to threads waiting for it), so that no
// other thread's handler runs while it changes the instance's state; taking the turn answers
// whether the ticket is still the instance's latest and the instance alive, and the turn is given
// back in the same lock step as the park or the end. A delivery to a handler that destroys the
// instance unwinds.
void TOrvane::ServePass(const std::shared_ptr<TRequestTicket>& Ticket, bool Resumed) {
  const std::shared_ptr<TRequestCore> core = Ticket->Core;
  for (;;) {
    Ticket->Parking = false;
    if (!core->TakeTurnIfMine(*Ticket)) break;
    try {
      core->Instance->RunWorker(*Ticket, Resumed);
    } catch (...) {
      // The instance is gone, or an exception escaped the worker's own ending.
    }
    if (!Ticket->Parking) return EndPass(*core, Ticket, true);
    // Parked: from here on another thread may hold the role; nothing of the instance is touched.
    if (core->GiveTurnAndApply({TCoreEvent::Park, Ticket}).Action != TCoreAction::Again) return;
    Resumed = true;
  }
  EndPass(*core, Ticket, false);
}

void TOrvane::EndPass(TRequestCore& Core, const std::shared_ptr<TRequestTicket>& Ticket,
                      bool HoldsTurn) {
  const TCoreEvent ended(TCoreEvent::WorkerEnded, Ticket);
  if (HoldsTurn) {
    Core.GiveTurnAndApply(ended);
  } else {
    Core.Apply(ended);
  }
}

// One pass, under the turn and for the instance's latest request: RequestComplete (or, resumed,
// the rest of the body).
void TOrvane::RunWorker(TRequestTicket& Ticket, bool Resumed) {
  DWORD self = GetCurrentThreadId();
  FThreadId = self;
  if (!Resumed) FCompletionDelivered = false;
  Guarded([&] { CompleteRequestOf(Ticket.shared_from_this(), Resumed); },
          [&] { EndFailedWorker(Ticket); });
  FThreadId.compare_exchange_strong(self, 0);
}

// A worker that ends by an exception still leaves nothing open and reports the end, unless a
// handler has started the next request meanwhile.
void TOrvane::EndFailedWorker(TRequestTicket& Ticket) {
  if (!FCore->StillMine(Ticket)) return;
  Cleanup();
  if (FCompletionDelivered || FLastError == ERROR_INTERNET_OPERATION_CANCELLED) return;
  Guarded([this] { DeliverRequestComplete(); },
          [] {
            // The handler's exception has no caller on this thread.
          });
}

// Asks the pass of `Ticket` (or of the latest request) to end and waits for it, so that nothing it
// uses is closed under it; a parked pass is ended here. Inside a handler of this instance the
// pass may be waiting for this very delivery, or for the delivery turn that its sender holds: it
// is only told to stop, and ends after the handler.
void TOrvane::StopWorker(TRequestTicket* Ticket) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!core->WorkerRunning() || core->OnWorkerThread()) return;
  FStopping = true;
  TCoreEvent stop(TCoreEvent::Stop);
  if (Ticket) stop.Ticket = Ticket->shared_from_this();
  const TCoreAnswer answer = core->Apply(stop);
  if (answer.Action == TCoreAction::EndParked && EndParkedPass(answer.Ticket)) return;
  if (core->InsideHandlerOnThisThread()) return;
  core->AwaitOtherThreads(false);
}

// A parked pass has no thread: this one takes its role and ends it here, so its handlers run
// before Stop or Cleanup returns, once the notifications let in before have written (later
// progress is refused). Inside a handler that a notification thread sent here the end would nest
// in that handler: the cleanup closes the handle, and its closing ends the pass on the lane after
// the handler. False when the lane went on with the pass meanwhile: it is waited for. Raises
// TInstanceGone when a handler of the end destroyed the instance.
bool TOrvane::EndParkedPass(const std::shared_ptr<TRequestTicket>& Ticket) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (core->NotificationHandlerOnThisThread()) return true;
  core->AwaitNotificationsWritten();
  if (core->Apply({TCoreEvent::TakeParked, Ticket}).Action != TCoreAction::ResumePass) return false;
  ServePass(Ticket, true);
  if (!core->Alive()) throw TInstanceGone();
  return true;
}
