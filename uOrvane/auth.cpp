// Responses that ask for credentials (401, 407): events, the credential dialog, and resends.
#include "request_core.h"
#include "uOrvane.h"

namespace {

constexpr DWORD HttpUnauthorized = 401;
constexpr DWORD HttpProxyAuthenticationRequired = 407;
constexpr DWORD CredentialDialogFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
                                        FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                                        FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;

}  // namespace

bool TOrvane::NeedAuth() {
  DWORD status = 0;
  bool read = false;
  Guarded(
      [&] {
        DWORD length = sizeof(status);
        DWORD index = 0;
        const BOOL queried = HttpQueryInfoA(
            FRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, &index);
        INetCheck(queried);
        // A failed query that reports no error wrote no number: StatusCode keeps its value.
        read = queried != FALSE;
      },
      [] {});
  if (!read) return false;
  FStatusCode = static_cast<int32_t>(status);
  if (status == HttpUnauthorized) {
    DeliverEvent(FOnNeedAuth);
    return true;
  }
  if (status == HttpProxyAuthenticationRequired) {
    DeliverEvent(FOnNeedProxyAuth);
    return true;
  }
  return false;
}

// Sends the request again, up to AuthRetries times, or ends it as cancelled. A request handle
// closed meanwhile (Stop from a handler) counts as a stop.
void TOrvane::RetryAuthentication(const std::shared_ptr<TRequestTicket>& Ticket) {
  if (!FRequest) return Cleanup();
  if (FAuthCount < FAuthRetries) {
    if (!FDefaultUi || CredentialDialogAgreed()) {
      ++FAuthCount;
      if (FStopping || !FRequest) return Cleanup();
      return SendRequestOf(Ticket);
    }
  }
  FLastError = ERROR_INTERNET_OPERATION_CANCELLED;
  if (Ticket) FCore->Apply({TCoreEvent::AuthEnded, Ticket});
  ThenEvenIfRaised([this] { DeliverEvent(FOnError); }, [this] { EndFailedRequest(); });
}

bool TOrvane::CredentialDialogAgreed() {
  LPVOID data = nullptr;
  const DWORD answer =
      InternetErrorDlg(GetDesktopWindow(), FRequest, FLastError, CredentialDialogFlags, &data);
  return answer != ERROR_SUCCESS && answer != ERROR_CANCELLED;
}
