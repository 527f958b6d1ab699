// The status callback: each notification of the library becomes state and an event.
#include <cassert>

#include "request_core.h"
#include "uOrvane.h"

namespace orvane::unit {

// The context is the request's ticket, alive until its closing notification, so a notification
// never reaches a freed instance: the core lets it in only while the instance is alive and the
// request is its latest (of a closed request, only the closing), and the destructor waits for a
// notification thread that is inside. In an asynchronous session the thread is the request's
// lane: its notifications come in order, one at a time, and its pass runs on it too.
void StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                    LPVOID lpvStatusInformation, DWORD dwStatusInformationLength) {
  auto* context = reinterpret_cast<TRequestTicket*>(dwContext);
  if (!context) return;
  const std::shared_ptr<TRequestTicket> ticket = context->shared_from_this();
  const std::shared_ptr<TRequestCore> core = ticket->Core;
  TCoreEvent in(TCoreEvent::NotificationIn, ticket);
  in.Status = dwInternetStatus;
  const TCoreAction entered = core->Apply(in).Action;
  if (entered == TCoreAction::Proceed || entered == TCoreAction::ResumePass) {
    try {
      core->Instance->IstCallback(hInternet, dwContext, dwInternetStatus, lpvStatusInformation,
                                  dwStatusInformationLength);
    } catch (...) {
      // A handler's exception, or the instance's end, stops here: it must not reach the library.
      // The notification's state has already been written.
    }
    core->Apply({TCoreEvent::NotificationOut, ticket});
    // The closing of a parked pass asked to end: the pass ends here, on its lane.
    if (entered == TCoreAction::ResumePass) TOrvane::ServePass(ticket, true);
  }
  if (dwInternetStatus == INTERNET_STATUS_HANDLE_CLOSING) {
    core->Apply({TCoreEvent::Closing, ticket});
  }
}

}  // namespace orvane::unit

void TOrvane::IstCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                          LPVOID lpvStatusInformation, DWORD dwStatusInformationLength) {
  FStatusInfo = lpvStatusInformation;
  FStatusInfoLength = dwStatusInformationLength;
  switch (dwInternetStatus) {
    case INTERNET_STATUS_RESOLVING_NAME:
      return DeliverEvent(FOnResolvingName);
    case INTERNET_STATUS_NAME_RESOLVED:
      return NotifyText(FServerAddress, lpvStatusInformation, FOnNameResolved);
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      return NotifyText(FServerAddress, lpvStatusInformation, FOnConnectingToServer);
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      return NotifyText(FServerAddress, lpvStatusInformation, FOnConnectedToServer);
    case INTERNET_STATUS_SENDING_REQUEST:
      return DeliverEvent(FOnSendingRequest);
    case INTERNET_STATUS_REQUEST_SENT:
      assert(WritesRequestState());
      FBytesSent = StatusCount(lpvStatusInformation);
      return DeliverEvent(FOnRequestSent);
    case INTERNET_STATUS_RECEIVING_RESPONSE:
      return DeliverEvent(FOnReceivingResponse);
    case INTERNET_STATUS_RESPONSE_RECEIVED: {
      const DWORD count = StatusCount(lpvStatusInformation);
      assert(WritesRequestState());
      FBytesReceived = count;
      FTotalBytesReceived += count;
      return DeliverEvent(FOnResponseReceived);
    }
    case INTERNET_STATUS_CLOSING_CONNECTION:
      return DeliverEvent(FOnClosingConnection);
    case INTERNET_STATUS_CONNECTION_CLOSED:
      return DeliverEvent(FOnConnectionClosed);
    case INTERNET_STATUS_HANDLE_CLOSING:
      return RequestHandleClosed(dwContext);
    case INTERNET_STATUS_REQUEST_COMPLETE:
      return RequestCompleted(hInternet, static_cast<INTERNET_ASYNC_RESULT*>(lpvStatusInformation));
    case INTERNET_STATUS_REDIRECT:
      return NotifyText(FRedirectUrl, lpvStatusInformation, FOnRedirect);
    case INTERNET_STATUS_INTERMEDIATE_RESPONSE:
      return DeliverEvent(FOnIntermediateResponse);
    case INTERNET_STATUS_STATE_CHANGE:
      return DeliverEvent(FOnStateChange);
    default:
      return;
  }
}

// The status callback writes the latest request's state alone (the core's rule).
bool TOrvane::WritesRequestState() {
  return FCore->SoleWriterFor(FCore->Current().get());
}

DWORD TOrvane::StatusCount(LPVOID Info) {
  return Info ? *static_cast<const DWORD*>(Info) : 0;
}

void TOrvane::NotifyText(std::string& Field, LPVOID Info, const TNotifyEvent& Handler) {
  assert(WritesRequestState());
  Field = Info ? static_cast<const char*>(Info) : "";
  DeliverEvent(Handler);
}

void TOrvane::DeliverEvent(const TNotifyEvent& Handler) {
  if (Handler.Assigned()) Synchronize(Handler);
}

// A completion waits until the call it completes has been checked, so the pending result that
// check records never overwrites the completion's own. A send's completion runs the pass here, on
// the request's lane; a read's goes on with the parked pass here.
void TOrvane::RequestCompleted(HINTERNET Request, const INTERNET_ASYNC_RESULT* Result) {
  if (!Result) return;
  const std::shared_ptr<TRequestCore> core = FCore;
  core->AwaitCheck(Request);
  TCoreEvent completed(TCoreEvent::Completed, nullptr, Request);
  completed.Ok = Result->dwResult != 0;
  const TCoreAnswer answer = core->Apply(completed);
  switch (answer.Action) {
    case TCoreAction::RunPass:
      return ServePass(answer.Ticket, false);
    case TCoreAction::ResumePass:
      return ServePass(answer.Ticket, true);
    case TCoreAction::ReportSendFailure:
      // The request has ended already, so an OnError handler, or an application woken by
      // DoneEvent, can start the next one; neither depends on what the handler raises.
      return ThenEvenIfRaised([&] { SetLastError(Result->dwError); },
                              [&] {
                                SetEvent(FDoneEvent);
                                EndFailedRequest();
                              });
    case TCoreAction::ReportReadFailure:
      // OnError comes before the pass's own end, which goes on here once it is told.
      return ThenEvenIfRaised(
          [&] { SetLastError(Result->dwError); },
          [&] {
            const TCoreAnswer told = core->Apply({TCoreEvent::ReadFailureTold, answer.Ticket});
            SetEvent(FDoneEvent);
            if (told.Action == TCoreAction::ResumePass) {
              ServePass(answer.Ticket, true);
            }
          });
    default:
      return;
  }
}

namespace {

void SignalClosed(HANDLE DoneEvent, [[maybe_unused]] const TRequestCore& Core) {
  SetEvent(DoneEvent);
#if ORVANE_TEST_SEAMS
  if (Core.ClosingSignalledForTesting) Core.ClosingSignalledForTesting();
#endif
}

}  // namespace

// The closing of a request handle is its last notification, except for the request's end when the
// lane queued that to the owner thread: then the end does what follows, after OnRequestComplete.
void TOrvane::RequestHandleClosed(DWORD_PTR Context) {
  auto* ticket = reinterpret_cast<TRequestTicket*>(Context);
  if (ticket && ticket->Async &&
      FCore->Apply({TCoreEvent::ClosingDue, ticket->shared_from_this()}).Action ==
          TCoreAction::Defer) {
    return;
  }
  SignalRequestClosed();
}

// The free is posted before DoneEvent is signalled, so an application woken by DoneEvent finds the
// free already on its way.
void TOrvane::SignalRequestClosed() {
  if (FFreeOnTerminate) PostFreeMessage();
  SignalClosed(FDoneEvent, *FCore);
}
