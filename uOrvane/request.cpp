// The request cycle: start, send, read the response, stop and clean up.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "control.h"
#include "live_instances.h"
#include "uOrvane.h"

namespace {

constexpr size_t AcceptListSlots = 101;  // the last slot always ends the list
constexpr DWORD HeaderBufferSize = 8192;

// Control bytes other than the horizontal tab that header values may hold.
bool HoldsControlByte(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace

// A destruction of the component from one of its handlers ends the call quietly.
bool TOrvane::Start(bool Sync) {
  try {
    return StartRequest(Sync);
  } catch (const TInstanceGone&) {
    return false;
  }
}

bool TOrvane::StartRequest(bool Sync) {
  if (FInProgress) {
    RefuseSecondStart();
    return false;
  }
  // From here on an older request still ending (its worker in a handler of it) is superseded.
  const uint64_t thisStart = ++FStartCount;
  ReleaseLeftoverRequest();
  FOpenFlags = Sync ? 0 : INTERNET_FLAG_ASYNC;
  FFailureReported = false;
  FBusy = true;
  bool result = true;
  FStopping = false;
  const DWORD secure = FSSL ? INTERNET_FLAG_SECURE : 0;
  FTotalBytesReceived = 0;
  FBodySize = 0;
  FBytesReceived = 0;
  FChunkSize = 0;
  FResponseBody->Clear();
  if (FSession && FSessionOpenFlags != FOpenFlags) CloseSession();
  if (!FSession) OpenSession();
  TRequestCall call(*this);
  FInProgress = true;
  // A request started by one of this request's handlers (from OnRequestComplete, say) keeps its
  // mark when this one ends.
  const auto endThisRequest = [&] {
    if (FStartCount == thisStart) FInProgress = false;
  };
  try {
    OpenRequest(secure);
  } catch (const TInstanceGone&) {
    throw;
  } catch (...) {
    endThisRequest();
    result = false;
    if (FRaiseExceptions) throw;
  }
  if (Sync) endThisRequest();
  return result;
}

// Counts a Start under way; a free that was asked for meanwhile is posted again at its end.
TOrvane::TRequestCall::TRequestCall(TOrvane& instance)
    : instance_(instance), control_(instance.FControl) {
  ++instance_.FRequestCalls;
}

TOrvane::TRequestCall::~TRequestCall() {
  if (control_->Gone) return;
  --instance_.FRequestCalls;
  instance_.PostDeferredFree();
}

// The free runs now, or once the Start calls and the handlers of this instance still running on
// this thread have returned (their end posts it again).
bool TOrvane::FreeNowOrAfterStart() {
  FFreeDeferred = true;
  return !FreeMustWait() && FFreeDeferred.exchange(false);
}

bool TOrvane::FreeMustWait() const {
  return FRequestCalls > 0 || ThreadWaitingForHandlerHere() != 0;
}

void TOrvane::PostDeferredFree() {
  if (FreeMustWait() || !FFreeDeferred.exchange(false)) return;
  PostMessageA(RelayWindowHandle(), WM_HTTPFREE, static_cast<WPARAM>(FControl->Serial),
               reinterpret_cast<LPARAM>(this));
}

// A failure that was reported and swallowed on the way (RaiseExceptions off) makes the request
// fail even when later calls succeeded.
bool TOrvane::StartSync() {
  return Start(true) && FLastError == ERROR_SUCCESS && !FFailureReported;
}

// A second Start while a request runs would take its handles from under it.
void TOrvane::RefuseSecondStart() {
  SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (FRaiseExceptions) throw EInetError(FormatMessage(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
}

// A finished, failed or ended request may have left handles open; they go before new ones come.
void TOrvane::ReleaseLeftoverRequest() {
  if (FRequest || FConnection || FThread) Cleanup();
}

void TOrvane::CloseSession() {
  InternetCloseHandle(FSession);
  FSession = nullptr;
}

// Connects, opens the request handle, applies the server credentials and sends.
void TOrvane::OpenRequest(DWORD SecureFlag) {
  FConnection = InternetConnectA(FSession, FHostName.c_str(), static_cast<INTERNET_PORT>(FPort),
                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  INetCheck(reinterpret_cast<intptr_t>(FConnection.load()));
  DWORD timeout = static_cast<DWORD>(FConnectTimeout);
  InternetSetOptionA(FConnection, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
  const std::string objectName = FURLPath + FExtraInfo;
  std::array<LPCSTR, AcceptListSlots> acceptList{};
  const bool offerTypes = !FAcceptTypes->Text().empty();
  for (int i = 0; offerTypes && i < FAcceptTypes->Count() && i < int{AcceptListSlots} - 1; ++i) {
    const std::string& type = FAcceptTypes->Strings(i);
    if (!type.empty()) acceptList[i] = type.c_str();
  }
  HINTERNET request =
      HttpOpenRequestA(FConnection, FMethod.c_str(), objectName.c_str(), nullptr, nullptr,
                       offerTypes ? acceptList.data() : nullptr, FRequestFlags | SecureFlag,
                       reinterpret_cast<DWORD_PTR>(this));
  if (request) {
    relay::AddRequestHandle(this, request);
    if (FOpenRequestHandles.fetch_add(1) == 0) ResetEvent(FHandlesClosed);
  }
  FRequest = request;
  INetCheck(reinterpret_cast<intptr_t>(request));
  FAuthCount = 0;
  SetUserName(FUserName);
  SetPassword(FPassword);
  SendRequest();
}

// A line holding a line break or another control byte would change the request's framing: the
// request is refused as an invalid parameter before anything is sent.
std::string TOrvane::BuildHeaderBlock() {
  if (FRequestHeaders->Count() == 0) return {};
  std::string block;
  for (int i = 0; i < FRequestHeaders->Count(); ++i) {
    const std::string& line = FRequestHeaders->Strings(i);
    if (HoldsControlByte(line)) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      INetCheck(0);
    }
    block += line + "\r\n";
  }
  return block + "\r\n";
}

void TOrvane::SendRequest() {
  const std::string block = BuildHeaderBlock();
  LPVOID body = FRequestBody->Memory();
  const auto bodySize = static_cast<DWORD>(FRequestBody->Size());
  const bool async = FOpenFlags != 0;
  CheckedCall(async, [&] {
    if (async) ExpectSendCompletion();
    return block.empty() ? HttpSendRequestA(FRequest, nullptr, 0, body, bodySize)
                         : HttpSendRequestA(FRequest, block.c_str(),
                                            static_cast<DWORD>(block.size()), body, bodySize);
  });
  if (!async) RequestComplete();
}

// Runs a library call and checks its result. For an asynchronous call the completion, reported
// on another thread, waits until the pending result (997) is recorded, so that it never
// overwrites the completion's own; a failure is checked after the lock is released, since an
// OnError handler may start the next request. A handler of a progress notification may have
// destroyed the component during the call.
void TOrvane::CheckedCall(bool Async, const std::function<BOOL()>& Call) {
  const std::shared_ptr<TOrvaneControl> control = FControl;
  std::unique_lock<std::mutex> checking(control->CallLock, std::defer_lock);
  if (Async) checking.lock();
  const BOOL done = Call();
  if (control->Gone) throw TInstanceGone();
  if (!done && ::GetLastError() != ERROR_IO_PENDING && checking) checking.unlock();
  INetCheck(done);
}

void TOrvane::RequestComplete() {
  // Last on every path: the worker is forgotten (unless the instance is gone meanwhile).
  struct TForgetWorker {
    TOrvane& self;
    const std::shared_ptr<TOrvaneControl> control;
    ~TForgetWorker() {
      if (control->Gone) return;
      if (HANDLE thread = self.FThread.exchange(nullptr)) CloseHandle(thread);
    }
  } forgetWorker{*this, FControl};
  if (NeedAuth()) return RetryAuthentication();
  const uint64_t thisRequest = FStartCount;
  ThenEvenIfRaised(
      [this, thisRequest] {
        GetHeaders();
        GetBody(thisRequest);
      },
      [this, thisRequest] {
        if (!Superseded(thisRequest)) DeliverRequestComplete();
      });
}

// True when a handler has started the next request meanwhile: what is left of the request that
// `Start` began is not this code's to end any more.
bool TOrvane::Superseded(uint64_t Start) const {
  return FStartCount != Start;
}

void TOrvane::DeliverRequestComplete() {
  FCompletionDelivered = true;
  if (FLastError != ERROR_INTERNET_OPERATION_CANCELLED) DeliverEvent(FOnRequestComplete);
}

void TOrvane::GetHeaders() {
  if (!FRequest) return;
  try {
    std::vector<char> buffer(HeaderBufferSize, '\0');
    DWORD length = HeaderBufferSize;
    DWORD index = 0;
    const BOOL queried =
        HttpQueryInfoA(FRequest, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, &index);
    INetCheck(queried);
    FResponseHeaders->Clear();
    if (FLastError == ERROR_SUCCESS) {
      FResponseHeaders->SetText(
          std::string_view(buffer.data(), strnlen(buffer.data(), HeaderBufferSize)));
    }
  } catch (const TInstanceGone&) {
    throw;
  } catch (...) {
    if (FRaiseExceptions) throw;
  }
}

void TOrvane::GetBody(uint64_t ThisRequest) {
  const std::shared_ptr<TOrvaneControl> control = FControl;
  try {
    FResponseBody->Clear();
    ReadBodyChunks(control->ReadBuffer.data(), control->ReadCount);
  } catch (const TInstanceGone&) {
    throw;
  } catch (...) {
    if (!Superseded(ThisRequest)) Cleanup();
    if (FRaiseExceptions) throw;
    return;
  }
  if (!Superseded(ThisRequest)) Cleanup();
}

// Reads until the end, a stop, or the request's handle is no longer the one being read (cleaned
// up, perhaps replaced by the next request, from a handler).
void TOrvane::ReadBodyChunks(char* Buffer, DWORD& Count) {
  const HINTERNET request = FRequest;
  while (request && FRequest == request && !FStopping) {
    Count = 0;
    if (!ReadChunk(request, Buffer, Count) || Count == 0) return;
    FChunkPosition = static_cast<int32_t>(FResponseBody->Position());
    FResponseBody->Write(Buffer, Count);
    FChunkSize = Count;
    FBodySize += Count;
    DeliverEvent(FOnDataAvailable);
  }
}

// One read. False when the body ends here: a pending read was ended by a stop, a failure or the
// destruction rather than by its data.
bool TOrvane::ReadChunk(HINTERNET Request, char* Buffer, DWORD& Count) {
  const std::shared_ptr<TOrvaneControl> control = FControl;
  // Only an asynchronous read can be pending; a synchronous one needs no hand-off.
  std::optional<TPendingRead> pending;
  if (FOpenFlags != 0) pending.emplace(*control, Request);
  CheckedCall(pending.has_value(),
              [&] { return InternetReadFile(Request, Buffer, ReadChunkSize, &Count); });
  if (FLastError != ERROR_IO_PENDING || !pending) return true;
  const bool delivered = pending->Wait(FStopping, FRequest);
  if (control->Gone) throw TInstanceGone();
  return delivered;
}

// The request handle is taken out under the worker lock: a completion of it that arrives
// afterwards no longer counts, nor does a send still awaiting its completion, and a worker
// waiting for a read of it looks again (no completion of a closed handle comes).
void TOrvane::ForgetRequestHandle() {
  HINTERNET request = nullptr;
  {
    std::lock_guard lock(FControl->WorkerLock);
    request = FRequest.exchange(nullptr);
    FControl->SendPending = false;
    FControl->WorkerWake.notify_all();
  }
  if (!request) return;
  relay::CloseRequestHandle(this, request);
  InternetCloseHandle(request);
}

void TOrvane::Stop() {
  FStopping = true;
  if (WorkerExists()) {
    WakeWorker();
  } else {
    Cleanup();
  }
}

// A worker still running the request is stopped first (and waited for, outside this instance's
// handlers), so that nothing it uses is closed under it.
void TOrvane::Cleanup() {
  StopWorker();
  ForgetRequestHandle();
  if (HINTERNET connection = FConnection.exchange(nullptr)) InternetCloseHandle(connection);
  if (HANDLE thread = FThread.exchange(nullptr)) CloseHandle(thread);
  FStopping = false;
  FBusy = false;
  FInProgress = false;
}
