// The request cycle: start, send, read the response, stop and clean up.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "request_core.h"
#include "uOrvane.h"
#include "wire_text.h"

namespace {

constexpr size_t AcceptListSlots = 101;  // the last slot always ends the list
constexpr DWORD HeaderBufferSize = 8192;

// A handler of a notification delivered during a synchronous call may have destroyed the
// component; then not even a member of it may be called.
void ThrowIfGone(TRequestCore& core) {
  if (!core.Alive()) throw TInstanceGone();
}

// The layer's detail of the request's failure.
DWORD QueryFailureDetail(HINTERNET request) {
  if (request == nullptr) return INTERNET_FAILURE_UNSPECIFIED;
  DWORD detail = INTERNET_FAILURE_UNSPECIFIED;
  DWORD length = sizeof detail;
  if (!HttpQueryInfoA(request, HTTP_QUERY_FAILURE_DETAIL | HTTP_QUERY_FLAG_NUMBER, &detail, &length,
                      nullptr)) {
    detail = INTERNET_FAILURE_UNSPECIFIED;
  }
  return detail;
}

// The header blocks as received, sized by a first query; "" when the layer has none.
std::string QueryReceivedHeaderBlocks(HINTERNET request) {
  DWORD length = 0;
  DWORD index = 0;
  if (HttpQueryInfoA(request, HTTP_QUERY_RECEIVED_HEADER_BLOCKS, nullptr, &length, &index) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return {};
  }
  std::string blocks(length, '\0');
  if (!HttpQueryInfoA(request, HTTP_QUERY_RECEIVED_HEADER_BLOCKS, blocks.data(), &length, &index)) {
    return {};
  }
  blocks.resize(length);
  return blocks;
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

namespace {

// Tells the core that a Start call returns, on every way out (the instance may be gone by then);
// a free deferred until then is posted through `repost`.
class TStartCall {
 public:
  TStartCall(std::shared_ptr<TRequestTicket> ticket, std::function<void()> repost)
      : ticket_(std::move(ticket)), repost_(std::move(repost)) {}
  ~TStartCall() {
    TCoreEvent ended(TCoreEvent::StartEnded, ticket_);
    ended.Ok = !failed_ && std::uncaught_exceptions() == exceptions_;
    const TCoreAnswer answer = ticket_->Core->Apply(ended);
    if (answer.Action == TCoreAction::PostFree && ticket_->Core->Alive()) repost_();
  }
  TStartCall(const TStartCall&) = delete;
  TStartCall& operator=(const TStartCall&) = delete;
  void Failed() { failed_ = true; }

 private:
  const std::shared_ptr<TRequestTicket> ticket_;
  const std::function<void()> repost_;
  const int exceptions_ = std::uncaught_exceptions();
  bool failed_ = false;
};

}  // namespace

bool TOrvane::StartRequest(bool Sync) {
  const std::shared_ptr<TRequestCore> core = FCore;
  const std::shared_ptr<TRequestTicket> previous = core->Current();
  const auto ticket = std::make_shared<TRequestTicket>(core, !Sync);
  // From here on an older request still ending (its worker in a handler of it) is superseded.
  if (core->Apply({TCoreEvent::Start, ticket}).Action == TCoreAction::Refuse) {
    RefuseSecondStart();
    return false;
  }
  TStartCall call(ticket, [this] { RepostFree(); });
  ReleaseLeftoverRequest(previous);
  core->AwaitNotificationsWritten();  // before the counters are reset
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
  Guarded([&] { OpenRequest(ticket, secure); },
          [&] {
            result = false;
            call.Failed();
            if (core->StillMine(*ticket)) EndFailedRequest();
            if (FRaiseExceptions) throw;
          });
  return result;
}

// A failure of the internet layer raises; a swallowed one (RaiseExceptions off) that was
// reported on the way makes the request fail even when later calls succeeded.
bool TOrvane::StartSync() {
  return Start(true) && FLastError == ERROR_SUCCESS && !FFailureReported;
}

// A second Start while a request runs would take its handles from under it.
void TOrvane::RefuseSecondStart() {
  SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (FRaiseExceptions) throw EInetError(FormatMessage(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
}

// A finished, failed or ended request may have left handles open; they go before new ones come.
void TOrvane::ReleaseLeftoverRequest(const std::shared_ptr<TRequestTicket>& Previous) {
  if (FRequest || FConnection) CleanupRequest(Previous.get());
}

void TOrvane::CloseSession() {
  InternetCloseHandle(FSession);
  FSession = nullptr;
}

// Connects, opens the request handle (its context is the request's ticket), applies the server and
// proxy credentials and sends.
void TOrvane::OpenRequest(const std::shared_ptr<TRequestTicket>& Ticket, DWORD SecureFlag) {
  FConnection = InternetConnectA(FSession, FHostName.c_str(), static_cast<INTERNET_PORT>(FPort),
                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  INetCheck(reinterpret_cast<intptr_t>(FConnection.load()));
  ApplyTimeouts();
  ApplyClientCertificate();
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
                       reinterpret_cast<DWORD_PTR>(Ticket.get()));
  if (request) FCore->Apply({TCoreEvent::Opened, Ticket, request});
  FRequest = request;
  INetCheck(reinterpret_cast<intptr_t>(request));
  FAuthCount = 0;
  SetUserName(FUserName);
  SetPassword(FPassword);
  // Proxy credentials set before Start reach the request as the server's do, so a proxy that
  // wants them gets them without a 407 and a handler call.
  SetProxyUserName(FProxyUserName);
  SetProxyPassword(FProxyPassword);
  SendRequestOf(Ticket);
}

// A line holding a line break or another control byte would change the request's framing: the
// request is refused as an invalid parameter before anything is sent.
std::string TOrvane::BuildHeaderBlock() {
  if (FRequestHeaders->Count() == 0) return {};
  std::string block;
  for (int i = 0; i < FRequestHeaders->Count(); ++i) {
    const std::string& line = FRequestHeaders->Strings(i);
    if (HoldsControlByte(line)) FailCheck(ERROR_INVALID_PARAMETER);
    block += line + "\r\n";
  }
  return block + "\r\n";
}

void TOrvane::SendRequest() {
  SendRequestOf(FCore->Current());
}

void TOrvane::SendRequestOf(const std::shared_ptr<TRequestTicket>& Ticket) {
  const std::shared_ptr<TRequestCore> core = FCore;
  RefuseUnsafeWireText();
  const std::string block = BuildHeaderBlock();
  LPVOID body = FRequestBody->Memory();
  const auto bodySize = static_cast<DWORD>(FRequestBody->Size());
  const bool async = FOpenFlags != 0;
  if (async && Ticket) core->Apply({TCoreEvent::SendIssued, Ticket});
  const BOOL sent = block.empty()
                        ? HttpSendRequestA(FRequest, nullptr, 0, body, bodySize)
                        : HttpSendRequestA(FRequest, block.c_str(),
                                           static_cast<DWORD>(block.size()), body, bodySize);
  ThrowIfGone(*core);
  CheckCall(Ticket, async, sent);
  if (!async && (!Ticket || core->StillMine(*Ticket))) CompleteRequestOf(Ticket);
}

// Checks a library call. The completion of a pending call waits until its pending result (997)
// is recorded, so that it never overwrites the completion's own; a failure releases the
// completion first, since an OnError handler may start the next request.
void TOrvane::CheckCall(const std::shared_ptr<TRequestTicket>& Ticket, bool MayPend, BOOL Done) {
  const DWORD code = ::GetLastError();
#if ORVANE_TEST_SEAMS
  if (FCore->BeforeCheckForTesting) FCore->BeforeCheckForTesting();
#endif
  TCoreEvent returned(TCoreEvent::CallReturned, Ticket);
  returned.Ok = !Done && code == ERROR_IO_PENDING;
  const bool tell = MayPend && Ticket;
  if (tell && !Done && !returned.Ok) FCore->Apply(returned);
  ThenEvenIfRaised(
      [&] {
        ::SetLastError(code);
        INetCheck(Done);
      },
      [&] {
        if (tell && (Done || returned.Ok)) FCore->Apply(returned);
      });
}

void TOrvane::RequestComplete() {
  const std::shared_ptr<TRequestTicket> ticket = FCore->Current();
  if (!ticket || FCore->StillMine(*ticket)) CompleteRequestOf(ticket);
}

// The calling thread (the pass, or the caller of a synchronous request) reads what the server
// answered to its own ticket, which the caller found to be the instance's latest; once a handler
// has started the next request, nothing more of it. A resumed pass goes on with the body; a pass
// whose read pends unwinds to park, ending nothing.
void TOrvane::CompleteRequestOf(const std::shared_ptr<TRequestTicket>& Ticket, bool Resumed) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!Resumed && NeedAuth()) return RetryAuthentication(Ticket);
  ThenEvenIfRaised(
      [&] {
        if (!Resumed) GetHeaders();
        ReadBodyOf(Ticket, Resumed);
      },
      [&] {
        if (Ticket && !Ticket->Parking && core->StillMine(*Ticket))
          DeliverRequestCompleteOf(Ticket);
      });
}

// A request cancelled by the authentication path, or whose body memory could not take, fired
// OnError and has no completion.
void TOrvane::DeliverRequestComplete() {
  DeliverRequestCompleteOf(nullptr);
}

// The pass's own end (`Ticket`) on its lane is queued to the owner thread rather than sent.
void TOrvane::DeliverRequestCompleteOf(const std::shared_ptr<TRequestTicket>& Ticket) {
  FCompletionDelivered = true;
  const DWORD code = FLastError;
  if (code == ERROR_INTERNET_OPERATION_CANCELLED || code == ERROR_NOT_ENOUGH_MEMORY) return;
  if (Ticket && Ticket->Async && QueueEndToOwner(Ticket)) return;
  DeliverEvent(FOnRequestComplete);
}

void TOrvane::GetHeaders() {
  if (!FRequest) return;
  Guarded(
      [this] {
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
        FReceivedHeaderBlocks = QueryReceivedHeaderBlocks(FRequest);
      },
      [this] {
        if (FRaiseExceptions) throw;
      });
}

// What the layer tells of a failure beyond its code: the detail, and the header blocks that came
// before it. The thread's last error is kept as it was.
void TOrvane::KeepFailureAccount() {
  const DWORD saved = ::GetLastError();
  const HINTERNET request = FRequest;
  FFailureDetail = QueryFailureDetail(request);
  FReceivedHeaderBlocks = request != nullptr ? QueryReceivedHeaderBlocks(request) : "";
  ::SetLastError(saved);
}

void TOrvane::GetBody() {
  ReadBodyOf(FCore->Current());
}

void TOrvane::ReadBodyOf(const std::shared_ptr<TRequestTicket>& Ticket, bool Resumed) {
  const std::shared_ptr<TRequestCore> core = FCore;
  if (!Ticket) return;
  const auto cleanupIfMine = [&] {
    if (core->StillMine(*Ticket)) Cleanup();
  };
  Guarded(
      [&] {
        if (!Resumed) {
          FResponseBody->Clear();
          if (!FResponseStream) ReserveBodyCapacity();
        }
        ReadBodyChunks(*Ticket, Resumed);
      },
      [&] {
        if (!FRaiseExceptions) return;  // swallowed: the cleanup below ends the request
        cleanupIfMine();
        throw;
      });
  if (!Ticket->Parking) cleanupIfMine();
}

// A body whose length the response gives gets its whole capacity at once, so that it is neither
// moved nor copied while it grows (not when the application's stream takes the body). A length that
// cannot be reserved is a hint lost, not a failure.
void TOrvane::ReserveBodyCapacity() {
  const DWORD code = ::GetLastError();
  char text[32] = {};
  DWORD length = sizeof text - 1;
  DWORD index = 0;
  if (HttpQueryInfoA(FRequest, HTTP_QUERY_CONTENT_LENGTH, text, &length, &index)) {
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && size <= uint64_t{INT64_MAX} / 2) {
      try {
        FResponseBody->SetCapacity(FResponseBody->Position() + static_cast<int64_t>(size));
      } catch (const EOutOfMemory&) {
      }
    }
  }
  ::SetLastError(code);
}

// Reads until the end, a stop, a read that pends (the pass parks), or the request's handle is no
// longer the one being read (cleaned up, perhaps replaced by the next request, from a handler). A
// resumed pass first takes the chunk its pending read delivered. Between chunks, threads waiting
// to deliver an event of this instance have their turn.
void TOrvane::ReadBodyChunks(TRequestTicket& Ticket, bool Resumed) {
  const HINTERNET request = FRequest;
  const std::shared_ptr<TRequestTicket> ticket = Ticket.shared_from_this();
  TStream& body = FResponseStream ? *FResponseStream : *FResponseBody;
  bool pended = Resumed;
  while (request && FRequest == request && !FStopping) {
    char* room = pended ? nullptr : RoomForDirectRead(Ticket);
    if (pended) {
      pended = false;
      if (!TakeReadResult(ticket)) return;
    } else if (!ReadChunk(ticket, request, room ? room : Ticket.ReadRoom())) {
      return;
    }
    if (Ticket.ReadCount == 0) {
      Ticket.ReadBuffer.reset();
      FCore->Apply({TCoreEvent::BodyEnded, ticket});
      return;
    }
    assert(FCore->SoleWriterFor(&Ticket) && (!Ticket.Async || FThreadId == GetCurrentThreadId()));
    FChunkPosition = body.Position();
    if (room) {
      FResponseBody->Extend(Ticket.ReadCount);
    } else {
      WriteChunk(body, Ticket);
    }
    FChunkSize = Ticket.ReadCount;
    FBodySize += Ticket.ReadCount;
    DeliverEvent(FOnDataAvailable);
    if (!FCore->YieldTurn(Ticket)) return;
  }
}

// A chunk that memory, or the application's stream, cannot take (an allocation that fails, a
// write that raises or takes fewer bytes) ends the request as failed, as a failed read would.
void TOrvane::WriteChunk(TStream& Body, const TRequestTicket& Ticket) {
  Guarded([&] { Body.WriteBuffer(Ticket.ReadBuffer.get(), Ticket.ReadCount); },
          [this] { FailCheck(ERROR_NOT_ENOUGH_MEMORY); });
}

// A synchronous read into ResponseBody, when no handler can run inside the read (and change the
// body under it), goes straight into the body's reserved room instead of through the read buffer.
char* TOrvane::RoomForDirectRead(const TRequestTicket& Ticket) {
  if (Ticket.Async || FResponseStream) return nullptr;
  for (const TNotifyEvent* handler :
       {&FOnResolvingName, &FOnNameResolved, &FOnConnectingToServer, &FOnConnectedToServer,
        &FOnSendingRequest, &FOnRequestSent, &FOnReceivingResponse, &FOnResponseReceived,
        &FOnClosingConnection, &FOnConnectionClosed, &FOnRedirect, &FOnIntermediateResponse,
        &FOnStateChange}) {
    if (handler->Assigned()) return nullptr;
  }
  return static_cast<char*>(FResponseBody->RoomAtEnd(ReadChunkSize));
}

// One read into `Target` (ReadChunkSize bytes of room). False when the read pends: the pass
// unwinds and parks, and the read's completion comes on the request's lane, which is this thread
// (so it never comes before the pend is recorded). A synchronous read may run handlers inside.
bool TOrvane::ReadChunk(const std::shared_ptr<TRequestTicket>& Ticket, HINTERNET Request,
                        char* Target) {
  const std::shared_ptr<TRequestCore> core = Ticket->Core;
  const bool async = Ticket->Async;
  Ticket->ReadCount = 0;
  const BOOL read = InternetReadFile(Request, Target, ReadChunkSize, &Ticket->ReadCount);
  if (!async) ThrowIfGone(*core);
  CheckCall(Ticket, false, read);
  if (FLastError != ERROR_IO_PENDING || !async) return true;
  core->Apply({TCoreEvent::ReadPended, Ticket});
  Ticket->Parking = true;
  return false;
}

// The resumed pass's pending read: false when it was ended by a stop, a cleanup, a failure or the
// destruction rather than by its data. A pending read that delivers leaves LastError 0.
bool TOrvane::TakeReadResult(const std::shared_ptr<TRequestTicket>& Ticket) {
  if (Ticket->Core->Apply({TCoreEvent::ReadTaken, Ticket}).Action != TCoreAction::Proceed) {
    return false;
  }
  FLastError = ERROR_SUCCESS;
  return true;
}

// A worker that has ended its request as failed (authentication given up) has only its own end
// left: outside its handlers, Stop releases the request at once, as Cleanup after that end. A
// parked pass is ended as Cleanup ends it. The request is marked stopped before the flag is
// raised, so a worker that ends on seeing the flag finds it marked.
void TOrvane::Stop() {
  UnlessGone([this] {
    const std::shared_ptr<TRequestCore> core = FCore;
    core->Apply({TCoreEvent::StopAsked});
    FStopping = true;
    const bool ending = core->EndedAsFailed() && !core->InsideHandlerOnThisThread();
    if (!core->WorkerRunning() || ending ||
        core->Apply({TCoreEvent::Stop}).Action == TCoreAction::EndParked) {
      CleanupRequest(nullptr);
    }
  });
}

bool TOrvane::GetStopped() const {
  return FCore->Stopped();
}

// A worker still running the request is stopped first (and waited for, outside this instance's
// handlers), so that nothing it uses is closed under it.
void TOrvane::Cleanup() {
  UnlessGone([this] { CleanupRequest(nullptr); });
}

// The ticket's handle is taken out by the core first: a completion of it that arrives afterwards
// no longer counts, nor any notification but its closing.
void TOrvane::CleanupRequest(TRequestTicket* Ticket) {
  StopWorker(Ticket);
  TCoreEvent cleanup(TCoreEvent::Cleanup);
  if (Ticket) cleanup.Ticket = Ticket->shared_from_this();
  const TCoreAnswer closing = FCore->Apply(cleanup);
  FRequest = nullptr;
  if (closing.Action == TCoreAction::CloseHandle) InternetCloseHandle(closing.Handle);
  if (HINTERNET connection = FConnection.exchange(nullptr)) InternetCloseHandle(connection);
  FStopping = false;
  FBusy = false;
}

// A request that failed before its body leaves nothing to close until Stop or Cleanup; with
// FreeOnTerminate the component is freed all the same (after OnError), and the destructor
// closes what is open.
void TOrvane::EndFailedRequest() {
  if (FFreeOnTerminate) PostFreeMessage();
}
