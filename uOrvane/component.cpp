// Construction, destruction, Text, Success, ResponseHeader and the plain setters of TOrvane.
#include <strings.h>

#include <cstring>

#include "live_instances.h"
#include "relay.h"
#include "request_core.h"
#include "uOrvane.h"

namespace {

constexpr char DefaultUserAgent[] = "Brackwell WinInet Component";
constexpr char LoopbackHostName[] = "localhost";
constexpr int32_t DefaultPort = 80;
constexpr int32_t DefaultConnectTimeout = 30000;
constexpr int32_t DefaultAuthRetries = 3;

// Certificates stay checked: the two certificate members are left out of the default set.
const TInternetFlags DefaultInternetFlags = {ifIgnoreRedirectToHttp, ifIgnoreRedirectToHttps,
                                             ifKeepConnection, ifNoUi, ifReload};

}  // namespace

TOrvane::TOrvane(TComponent* AOwner) : TComponent(AOwner) {
  FUserAgent = DefaultUserAgent;
  FRaiseExceptions = true;
  FSSL = false;
  FResponseHeaders = new TStringList();
  FRequestHeaders = new TStringList();
  FAcceptTypes = new TStringList();
  FResponseBody = new TMemoryStream();
  FRequestBody = new TMemoryStream();
  FMethod = "GET";
  FHostName = LoopbackHostName;
  FPort = DefaultPort;
  FDefaultUi = true;
  FConnectTimeout = DefaultConnectTimeout;
  FAuthRetries = DefaultAuthRetries;
  FSynchronizeEvents = AOwner != nullptr && dynamic_cast<TWinControl*>(AOwner) != nullptr;
  SetInternetFlags(DefaultInternetFlags);
  if (!ComponentState().Contains(csDesigning) && FSynchronizeEvents) {
    relay::TakeReference();
    FHoldsRelayReference = true;
  }
  FDoneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  FCore = std::make_shared<TRequestCore>(this, relay::RegisterInstance(this));
}

// Destruction never waits for a thread that is itself waiting for this one: a thread waiting in
// a delivery to this thread (the handler that destroys the instance, or one whose message is
// still to come) is not waited for, and unwinds without touching the instance when its delivery
// returns. Every other thread working for the instance (a worker, a notification thread inside
// the status callback) is waited for, processing sent messages meanwhile; none comes in once
// destruction has begun, and late notifications of the request find its ticket, not the
// instance.
TOrvane::~TOrvane() {
  Destroying();
  const std::shared_ptr<TRequestCore> core = FCore;
  FStopping = true;
  core->Apply({TCoreEvent::BeginDestruction});
  core->AwaitOtherThreads(true);
  FreeAndNil(FAcceptTypes);
  FreeAndNil(FRequestBody);
  FreeAndNil(FResponseBody);
  UnInitialize();
  CloseHandle(FDoneEvent);
  FDoneEvent = nullptr;
  if (FHoldsRelayReference) relay::ReleaseReference();
  FreeAndNil(FRequestHeaders);
  FreeAndNil(FResponseHeaders);
  core->Apply({TCoreEvent::EndDestruction});
  relay::UnregisterInstance(this);
}

std::string TOrvane::GetText() const {
  const auto* body = static_cast<const char*>(FResponseBody->Memory());
  const auto size = static_cast<size_t>(FResponseBody->Size());
  if (size == 0) return {};
  const void* zero = std::memchr(body, '\0', size);
  return std::string(body, zero ? static_cast<const char*>(zero) - body : size);
}

void TOrvane::SetText(const std::string& Value) {
  FRequestBody->Clear();
  if (!Value.empty()) FRequestBody->Write(Value.data(), static_cast<int64_t>(Value.size()));
}

bool TOrvane::GetSuccess() const {
  return FStatusCode == 200;
}

std::string TOrvane::ResponseHeader(const std::string& Name, int Index) const {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (int i = 0; i < FResponseHeaders->Count(); ++i) {
    const std::string& line = FResponseHeaders->Strings(i);
    if (line.size() <= Name.size() || line[Name.size()] != ':' ||
        strncasecmp(line.data(), Name.data(), Name.size()) != 0 || Index-- != 0) {
      continue;
    }
    size_t begin = Name.size() + 1;
    size_t end = line.size();
    while (begin < end && blank(line[begin])) ++begin;
    while (end > begin && blank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
  }
  return {};
}

void TOrvane::SetConnectTimeout(int32_t Value) {
  FConnectTimeout = Value;
}
void TOrvane::SetRaiseExceptions(bool Value) {
  FRaiseExceptions = Value;
}
void TOrvane::SetDefaultUi(bool Value) {
  FDefaultUi = Value;
}
void TOrvane::SetMethod(const std::string& Value) {
  FMethod = Value;
}
void TOrvane::SetAuthRetries(int32_t Value) {
  FAuthRetries = Value;
}
void TOrvane::SetFreeOnTerminate(bool Value) {
  FFreeOnTerminate = Value;
}
void TOrvane::SetBusy(bool Value) {
  FBusy = Value;
}
void TOrvane::SetSynchronizeEvents(bool Value) {
  FSynchronizeEvents = Value;
}
void TOrvane::SetRequestHeaders(TStrings* Value) {
  FRequestHeaders->Assign(*Value);
}
void TOrvane::SetAcceptTypes(TStrings* Value) {
  FAcceptTypes->Assign(*Value);
}

void TOrvane::SetOnClosingConnection(TNotifyEvent Value) {
  FOnClosingConnection = Value;
}
void TOrvane::SetOnConnectedToServer(TNotifyEvent Value) {
  FOnConnectedToServer = Value;
}
void TOrvane::SetOnConnectingToServer(TNotifyEvent Value) {
  FOnConnectingToServer = Value;
}
void TOrvane::SetOnConnectionClosed(TNotifyEvent Value) {
  FOnConnectionClosed = Value;
}
void TOrvane::SetOnIntermediateResponse(TNotifyEvent Value) {
  FOnIntermediateResponse = Value;
}
void TOrvane::SetOnNameResolved(TNotifyEvent Value) {
  FOnNameResolved = Value;
}
void TOrvane::SetOnReceivingResponse(TNotifyEvent Value) {
  FOnReceivingResponse = Value;
}
void TOrvane::SetOnResponseReceived(TNotifyEvent Value) {
  FOnResponseReceived = Value;
}
void TOrvane::SetOnRedirect(TNotifyEvent Value) {
  FOnRedirect = Value;
}
void TOrvane::SetOnRequestComplete(TNotifyEvent Value) {
  FOnRequestComplete = Value;
}
void TOrvane::SetOnRequestSent(TNotifyEvent Value) {
  FOnRequestSent = Value;
}
void TOrvane::SetOnResolvingName(TNotifyEvent Value) {
  FOnResolvingName = Value;
}
void TOrvane::SetOnSendingRequest(TNotifyEvent Value) {
  FOnSendingRequest = Value;
}
void TOrvane::SetOnStateChange(TNotifyEvent Value) {
  FOnStateChange = Value;
}
void TOrvane::SetOnDataAvailable(TNotifyEvent Value) {
  FOnDataAvailable = Value;
}
void TOrvane::SetOnNeedAuth(TNotifyEvent Value) {
  FOnNeedAuth = Value;
}
void TOrvane::SetOnNeedProxyAuth(TNotifyEvent Value) {
  FOnNeedProxyAuth = Value;
}
void TOrvane::SetOnError(TNotifyEvent Value) {
  FOnError = Value;
}
