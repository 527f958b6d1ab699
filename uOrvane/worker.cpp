// The worker thread of an asynchronous request.
#include <memory>

#include "request_core.h"
#include "uOrvane.h"

namespace {

constexpr size_t WorkerStackCommit = 0x2000;

}  // namespace

// Runs passes over the ticket while completions of resends ask for them. The instance is touched
// only while the core says the ticket is its latest and it is alive; the destructor waits for
// this thread meanwhile, unless this thread is inside a delivery to it, which unwinds.
DWORD RequestThreadProc(LPVOID lpParameter) {
  const std::unique_ptr<std::shared_ptr<TRequestTicket>> parameter(
      static_cast<std::shared_ptr<TRequestTicket>*>(lpParameter));
  const std::shared_ptr<TRequestTicket> ticket = *parameter;
  const std::shared_ptr<TRequestCore> core = ticket->Core;
  do {
    try {
      if (core->StillMine(*ticket)) core->Instance->RunWorker(*ticket);
    } catch (...) {
      // The instance is gone, or an exception escaped the worker's own ending.
    }
  } while (core->Apply({TCoreEvent::WorkerEnded, ticket}).Action == TCoreAction::Again);
  return 0;
}

// One pass: RequestComplete while holding the delivery turn (given up while a read is pending and
// between chunks to threads waiting for it), so that no other thread's handler runs while the
// worker changes the instance's state.
void TOrvane::RunWorker(TRequestTicket& Ticket) {
  const std::shared_ptr<TRequestCore> core = FCore;
  TTurnHeld turn(*core);
  if (!turn.Granted() || !core->StillMine(Ticket)) return;
  FCompletionDelivered = false;
  Guarded([&] { CompleteRequestOf(Ticket.shared_from_this()); }, [&] { EndFailedWorker(Ticket); });
  if (!core->StillMine(Ticket)) return;
  if (HANDLE thread = FThread.exchange(nullptr)) CloseHandle(thread);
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

// Starts the worker, suspended until the core knows it, so the destructor waits for it.
void TOrvane::StartWorker(const std::shared_ptr<TRequestTicket>& Ticket) {
  auto* parameter = new std::shared_ptr<TRequestTicket>(Ticket);
  DWORD id = 0;
  HANDLE thread =
      CreateThread(nullptr, WorkerStackCommit, RequestThreadProc, parameter, CREATE_SUSPENDED, &id);
  if (!thread) {
    // The request stays as it is, unread, until Stop or Cleanup.
    delete parameter;
    TCoreEvent never(TCoreEvent::WorkerEnded, Ticket);
    never.Thread = 0;  // the record reserved for the worker
    FCore->Apply(never);
    return;
  }
  FCore->WorkerCreated(id);
  if (HANDLE previous = FThread.exchange(thread)) CloseHandle(previous);
  ResumeThread(thread);
}

// Asks a running worker to stop and waits for it, so that nothing it uses is closed under it.
// Inside a handler of this instance the worker may be waiting for this very delivery, or for the
// delivery turn that its sender holds: it is only told to stop, and ends after the handler.
void TOrvane::StopWorker() {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!core->WorkerRunning() || core->OnWorkerThread()) return;
  FStopping = true;
  core->Apply({TCoreEvent::Stop});
  if (core->InsideHandlerOnThisThread()) return;
  core->AwaitOtherThreads(false);
}
