// The worker thread of an asynchronous request and its hand-off with the library's completions.
#include "control.h"
#include "uOrvane.h"

namespace {

constexpr size_t WorkerStackCommit = 0x2000;

}  // namespace

DWORD RequestThreadProc(LPVOID lpParameter) {
  auto* instance = static_cast<TOrvane*>(lpParameter);
  try {
    instance->RunWorker();
  } catch (...) {
    // The instance is gone, or an exception escaped the worker's own ending: nothing to report to.
  }
  return 0;
}

void TOrvane::RunWorker() {
  const std::shared_ptr<TOrvaneControl> control = FControl;
  do {
    FCompletionDelivered = false;
    const uint64_t thisRequest = FStartCount;
    try {
      RequestComplete();
    } catch (const TInstanceGone&) {
      throw;
    } catch (...) {
      EndFailedWorker(thisRequest);
    }
  } while (TakeRestart(*control));
}

// A worker that ends by an exception still leaves nothing open and reports the end, unless a
// handler has started the next request meanwhile.
void TOrvane::EndFailedWorker(uint64_t ThisRequest) {
  if (Superseded(ThisRequest)) return;
  Cleanup();
  if (!FCompletionDelivered && FLastError != ERROR_INTERNET_OPERATION_CANCELLED) {
    try {
      DeliverRequestComplete();
    } catch (const TInstanceGone&) {
      throw;
    } catch (...) {
      // The handler's exception has no caller on this thread.
    }
  }
}

bool TOrvane::TakeRestart(TOrvaneControl& control) {
  std::lock_guard lock(control.WorkerLock);
  if (control.RestartPending) {
    control.RestartPending = false;
    return true;
  }
  control.WorkerActive = false;
  return false;
}

// The next completion answers a send (not a read): it starts or restarts the worker.
void TOrvane::ExpectSendCompletion() {
  std::lock_guard lock(FControl->WorkerLock);
  FControl->SendPending = true;
}

// A successful completion: the pending read's, or the send's, which needs a worker (none is
// started once destruction has begun). A completion of a request cleaned up meanwhile, or of a
// read given up, is ignored.
void TOrvane::OperationCompleted(HINTERNET Request) {
  std::lock_guard lock(FControl->WorkerLock);
  if (FRequest != Request) return;
  if (ReadPendingOn(Request)) {
    FControl->ReadCompleted = true;
    FControl->WorkerWake.notify_all();
    return;
  }
  if (!FControl->SendPending) return;
  FControl->SendPending = false;
  if (FControl->WorkerActive) {
    FControl->RestartPending = true;
  } else if (!FControl->Destroying) {
    StartWorkerLocked();
  }
}

// A failed completion. A failed send ends the request before the error is reported, so that an
// OnError handler, or an application woken by DoneEvent, can start the next one; a worker waiting
// for a read is released after OnError, which so comes before the worker's own events. The
// release and DoneEvent do not depend on what the handler raises. A failure of a request cleaned
// up meanwhile is not reported.
void TOrvane::OperationFailed(HINTERNET Request, DWORD Error) {
  const TFailedCall failed = TakeFailure(Request);
  if (failed == TFailedCall::Stale) return;
  ThenEvenIfRaised([&] { SetLastError(Error); },
                   [&] {
                     if (failed == TFailedCall::Read) ReleaseWorkerAfterFailedRead(Request);
                     SetEvent(FDoneEvent);
                   });
}

TOrvane::TFailedCall TOrvane::TakeFailure(HINTERNET Request) {
  std::lock_guard lock(FControl->WorkerLock);
  if (FRequest != Request) return TFailedCall::Stale;
  if (ReadPendingOn(Request)) return TFailedCall::Read;
  // The failed send ends its request, also while the worker that sent it (or the one whose
  // handler started it) is still ending: that worker starts nothing more.
  if (FControl->SendPending) {
    FControl->SendPending = false;
    FInProgress = false;
  }
  return TFailedCall::Send;
}

void TOrvane::ReleaseWorkerAfterFailedRead(HINTERNET Request) {
  std::lock_guard lock(FControl->WorkerLock);
  if (!ReadPendingOn(Request)) return;
  FControl->ReadCompleted = true;
  FControl->ReadFailed = true;
  FControl->WorkerWake.notify_all();
}

// With the worker lock held.
bool TOrvane::ReadPendingOn(HINTERNET Request) const {
  return FControl->WorkerActive && FControl->ReadPending && FControl->ReadRequest == Request;
}

// Starts the worker with its handles recorded before it runs. Called with the worker lock held;
// a failure to create it leaves the request as it is, unread.
void TOrvane::StartWorkerLocked() {
  DWORD id = 0;
  HANDLE thread =
      CreateThread(nullptr, WorkerStackCommit, RequestThreadProc, this, CREATE_SUSPENDED, &id);
  if (!thread) return;
  if (FWorkerWaitHandle) CloseHandle(FWorkerWaitHandle);
  FWorkerWaitHandle = nullptr;
  DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &FWorkerWaitHandle, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  FControl->WorkerActive = true;
  FThread = thread;
  FThreadId = id;
  ResumeThread(thread);
}

bool TOrvane::WorkerExists() const {
  std::lock_guard lock(FControl->WorkerLock);
  return FControl->WorkerActive;
}

bool TOrvane::OnWorkerThread() const {
  std::lock_guard lock(FControl->WorkerLock);
  return FControl->WorkerActive && FThreadId == GetCurrentThreadId();
}

void TOrvane::WakeWorker() {
  std::lock_guard lock(FControl->WorkerLock);
  FControl->WorkerWake.notify_all();
}

// Waits until the worker has finished with the instance, processing messages sent to this thread
// meanwhile (the worker may be delivering an event to it).
void TOrvane::WaitForWorker() {
  if (OnWorkerThread() || WorkerBlockedOnThisThread()) return;
  HANDLE waitable = nullptr;
  {
    std::lock_guard lock(FControl->WorkerLock);
    if (!FControl->WorkerActive || !FWorkerWaitHandle) return;
    waitable = FWorkerWaitHandle;
  }
  WakeWorker();
  DWORD waited = WAIT_TIMEOUT;
  while (waited != WAIT_OBJECT_0 && waited != WAIT_FAILED) {
    waited = MsgWaitForMultipleObjects(1, &waitable, FALSE, INFINITE, 0);
  }
}

// True when the worker waits for a handler running on this thread.
bool TOrvane::WorkerBlockedOnThisThread() const {
  const DWORD waiting = ThreadWaitingForHandlerHere();
  if (waiting == 0) return false;
  std::lock_guard lock(FControl->WorkerLock);
  return FControl->WorkerActive && waiting == FThreadId;
}

// Asks a running worker to stop and waits for it, so that nothing it uses is closed under it.
// Inside a handler of this instance the worker may be waiting for this very delivery, or for the
// delivery turn that its sender holds: it is only told to stop, and ends after the handler.
void TOrvane::StopWorker() {
  if (!WorkerExists() || OnWorkerThread()) return;
  FStopping = true;
  if (ThreadWaitingForHandlerHere() != 0) return WakeWorker();
  WaitForWorker();
}
