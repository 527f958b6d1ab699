// The status callback: each notification of the library becomes state and an event.
#include "control.h"
#include "live_instances.h"
#include "uOrvane.h"

void StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                    LPVOID lpvStatusInformation, DWORD dwStatusInformationLength) {
  auto* instance = reinterpret_cast<TOrvane*>(dwContext);
  if (!instance || !relay::TakeNotification(instance, hInternet, dwInternetStatus)) return;
  try {
    instance->IstCallback(hInternet, dwContext, dwInternetStatus, lpvStatusInformation,
                          dwStatusInformationLength);
  } catch (...) {
    // A handler's exception ends here: it must not reach the library. The notification's state
    // has already been written.
  }
}

void TOrvane::IstCallback(HINTERNET hInternet, DWORD_PTR /*dwContext*/, DWORD dwInternetStatus,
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
      FBytesSent = StatusCount(lpvStatusInformation);
      return DeliverEvent(FOnRequestSent);
    case INTERNET_STATUS_RECEIVING_RESPONSE:
      return DeliverEvent(FOnReceivingResponse);
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      FBytesReceived = StatusCount(lpvStatusInformation);
      FTotalBytesReceived += FBytesReceived;
      return DeliverEvent(FOnResponseReceived);
    case INTERNET_STATUS_CLOSING_CONNECTION:
      return DeliverEvent(FOnClosingConnection);
    case INTERNET_STATUS_CONNECTION_CLOSED:
      return DeliverEvent(FOnConnectionClosed);
    case INTERNET_STATUS_HANDLE_CLOSING:
      return RequestHandleClosed();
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

DWORD TOrvane::StatusCount(LPVOID Info) {
  return Info ? *static_cast<const DWORD*>(Info) : 0;
}

void TOrvane::NotifyText(std::string& Field, LPVOID Info, const TNotifyEvent& Handler) {
  Field = Info ? static_cast<const char*>(Info) : "";
  DeliverEvent(Handler);
}

void TOrvane::DeliverEvent(const TNotifyEvent& Handler) {
  if (Handler.Assigned()) Synchronize(Handler);
}

void TOrvane::RequestCompleted(HINTERNET Request, const INTERNET_ASYNC_RESULT* Result) {
  // A completion of a request that has already been cleaned up has no one to read it.
  if (!Result || Request != FRequest) return;
  { std::lock_guard callChecked(FControl->CallLock); }
  if (Result->dwResult == 0) {
    OperationFailed(Request, Result->dwError);
  } else {
    OperationCompleted(Request);
  }
}

// The closing of a request handle is its last notification: the free is posted before DoneEvent
// is signalled, and the count of open handles, which a destructor may be waiting on, drops last.
void TOrvane::RequestHandleClosed() {
  if (FFreeOnTerminate) PostFree();
  SetEvent(FDoneEvent);
  HANDLE allClosed = FHandlesClosed;
  if (FOpenRequestHandles.fetch_sub(1) == 1) SetEvent(allClosed);
}
