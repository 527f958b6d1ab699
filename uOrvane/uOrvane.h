// TOrvane: a non-visual component that runs HTTP and HTTPS requests through the internet layer.
//
// An application creates it (normally with a form as owner), sets its properties, calls Start or
// StartSync and follows the request through its events. With SynchronizeEvents on (the default
// for a component owned by a windowed control) every event runs on the owner thread, the thread
// that created the first such component; that thread must keep processing messages while a
// request runs. Failures of the library become LastError, OnError and an EInetError.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <orvane/windows.h>
#include <orvane/wininet.h>
#include <vcl/component.h>
#include <vcl/exception.h>
#include <vcl/memory_stream.h>
#include <vcl/notify_event.h>
#include <vcl/set.h>
#include <vcl/strings.h>

#include <orvane/export.h>

// The component's internals (uOrvane/request_core.h and internals.h, not installed).
class TRequestCore;
struct TRequestTicket;
struct TOrvaneInternals;

// X11's <X11/X.h> defines Success as a macro; it would replace TOrvane::Success() below. Include
// X11 headers after this one (docs/linking.md).
#pragma push_macro("Success")
#undef Success

// The unit's routines, flags and exception are declared in namespace orvane::unit, brought into
// the global namespace, with the layers' namespaces, unless ORVANE_NO_USING_NAMESPACES is
// defined; TOrvane itself is always global.
namespace orvane {
namespace ORVANE_API unit {

using namespace orvane::vcl;
using namespace orvane::win;
using namespace orvane::inet;

// Request options by name; bit n of the set's 32-bit form stands for the member of ordinal n.
enum TInternetFlag : uint8_t {
  ifCacheIfNetFail,
  ifDontCache,
  ifHyperLink,
  ifIgnoreCertCnInvalid,
  ifIgnoreCertDateInvalid,
  ifIgnoreRedirectToHttp,
  ifIgnoreRedirectToHttps,
  ifKeepConnection,
  ifNeedFile,
  ifNoAuth,
  ifNoAutoRedirect,
  ifNoCacheWrite,
  ifNoCookies,
  ifNoUi,
  ifPragmaNoCache,
  ifReload,
  ifResynchronize,
};
using TInternetFlags = TSet<TInternetFlag>;

// The library flag that each member contributes to the request-flag mask.
DWORD InternetFlagValue(TInternetFlag flag);

// The internet layer's own limit on waiting for the server while sending or receiving (ms).
inline constexpr int32_t DefaultTransferTimeout = 30000;

// A failure of the internet library; the message is the library's text for the code.
class EInetError : public Exception {
 public:
  using Exception::Exception;
};

LRESULT RelayWndProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                    LPVOID lpvStatusInformation, DWORD dwStatusInformationLength);

}  // namespace unit
}  // namespace orvane

class ORVANE_API TOrvane : public orvane::vcl::TComponent {
 public:
  // The types the interface names, reachable as TOrvane::X also where ORVANE_NO_USING_NAMESPACES
  // keeps the namespaces out of the global one.
  using BOOL = orvane::win::BOOL;
  using DWORD = orvane::win::DWORD;
  using DWORD_PTR = orvane::win::DWORD_PTR;
  using HANDLE = orvane::win::HANDLE;
  using HWND = orvane::win::HWND;
  using LPARAM = orvane::win::LPARAM;
  using LPVOID = orvane::win::LPVOID;
  using LRESULT = orvane::win::LRESULT;
  using UINT = orvane::win::UINT;
  using WPARAM = orvane::win::WPARAM;
  using HINTERNET = orvane::inet::HINTERNET;
  using INTERNET_ASYNC_RESULT = orvane::inet::INTERNET_ASYNC_RESULT;
  using TMemoryStream = orvane::vcl::TMemoryStream;
  using TNotifyEvent = orvane::vcl::TNotifyEvent;
  using TStream = orvane::vcl::TStream;
  using TStringList = orvane::vcl::TStringList;
  using TStrings = orvane::vcl::TStrings;
  using EInetError = orvane::unit::EInetError;
  using TInternetFlag = orvane::unit::TInternetFlag;
  using TInternetFlags = orvane::unit::TInternetFlags;

  explicit TOrvane(TComponent* AOwner);
  ~TOrvane() override;
  // Addition: the process's cap on connections to one server, for every instance (instances
  // share kept connections per server); requests beyond it wait in order. False for 0.
  static bool SetMaxConnectionsPerServer(uint32_t Count);

  // --- Published properties, in their published order --------------------------------------
  int32_t ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int32_t Value);
  // Additions: how long the server may leave a request without sending (ReceiveTimeout) or
  // without taking what is sent (SendTimeout), in milliseconds; 0 stands for the default.
  int32_t ReceiveTimeout() const { return FReceiveTimeout; }
  void SetReceiveTimeout(int32_t Value) { FReceiveTimeout = Value; }
  int32_t SendTimeout() const { return FSendTimeout; }
  void SetSendTimeout(int32_t Value) { FSendTimeout = Value; }
  // Addition (public, not stored in form files): a request's whole time in milliseconds, from
  // Start until the last byte of the body has arrived: connecting, sending, waiting for the
  // response and reading it, the sends again after a 401 or 407 (and a credential prompt
  // between them) included. When it is up the request fails with 12002
  // (ERROR_INTERNET_TIMEOUT), as the other time-outs do: LastError, OnError, EInetError under
  // RaiseExceptions, in both modes. 0 (the default) or less sets none. Read by Start.
  int32_t Timeout() const { return FTimeout; }
  void SetTimeout(int32_t Value) { FTimeout = Value; }
  bool RaiseExceptions() const { return FRaiseExceptions; }
  void SetRaiseExceptions(bool Value);
  const std::string& UserAgent() const { return FUserAgent; }
  void SetUserAgent(const std::string& Value);
  const std::string& Proxy() const { return FProxy; }
  void SetProxy(const std::string& Value);
  bool SSL() const { return FSSL; }
  void SetSSL(bool Value);
  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& Value);
  const std::string& URLPath() const { return FURLPath; }
  void SetURLPath(const std::string& Value);
  const std::string& ExtraInfo() const { return FExtraInfo; }
  void SetExtraInfo(const std::string& Value);
  int32_t Port() const { return FPort; }
  void SetPort(int32_t Value);
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value);
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value);
  const std::string& ProxyUserName() const { return FProxyUserName; }
  void SetProxyUserName(const std::string& Value);
  const std::string& ProxyPassword() const { return FProxyPassword; }
  void SetProxyPassword(const std::string& Value);
  const std::string& HostName() const { return FHostName; }
  void SetHostName(const std::string& Value);
  bool DefaultUi() const { return FDefaultUi; }
  void SetDefaultUi(bool Value);
  TStringList* RequestHeaders() const { return FRequestHeaders; }
  void SetRequestHeaders(TStrings* Value);
  TStringList* AcceptTypes() const { return FAcceptTypes; }
  void SetAcceptTypes(TStrings* Value);
  const std::string& Method() const { return FMethod; }
  void SetMethod(const std::string& Value);
  // Reads the response body up to its first zero byte; writes the request body.
  std::string Text() const { return GetText(); }
  void SetText(const std::string& Value);
  int32_t AuthRetries() const { return FAuthRetries; }
  void SetAuthRetries(int32_t Value);
  TInternetFlags InternetFlags() const { return FInternetFlags; }
  void SetInternetFlags(TInternetFlags Value);
  // Additions: the client certificate an https request presents when the server asks for one:
  // its file (PEM, or PKCS#12 holding the key too) and the private key's file (PEM; empty when the
  // certificate's file holds it). Taken by each Start.
  const std::string& ClientCertificate() const { return FClientCertificate; }
  void SetClientCertificate(const std::string& Value) { FClientCertificate = Value; }
  const std::string& ClientKey() const { return FClientKey; }
  void SetClientKey(const std::string& Value) { FClientKey = Value; }

  // --- Published events ----------------------------------------------------------------------
  TNotifyEvent OnClosingConnection() const { return FOnClosingConnection; }
  void SetOnClosingConnection(TNotifyEvent Value);
  TNotifyEvent OnConnectedToServer() const { return FOnConnectedToServer; }
  void SetOnConnectedToServer(TNotifyEvent Value);
  TNotifyEvent OnConnectingToServer() const { return FOnConnectingToServer; }
  void SetOnConnectingToServer(TNotifyEvent Value);
  TNotifyEvent OnConnectionClosed() const { return FOnConnectionClosed; }
  void SetOnConnectionClosed(TNotifyEvent Value);
  TNotifyEvent OnIntermediateResponse() const { return FOnIntermediateResponse; }
  void SetOnIntermediateResponse(TNotifyEvent Value);
  TNotifyEvent OnNameResolved() const { return FOnNameResolved; }
  void SetOnNameResolved(TNotifyEvent Value);
  TNotifyEvent OnReceivingResponse() const { return FOnReceivingResponse; }
  void SetOnReceivingResponse(TNotifyEvent Value);
  TNotifyEvent OnResponseReceived() const { return FOnResponseReceived; }
  void SetOnResponseReceived(TNotifyEvent Value);
  TNotifyEvent OnRedirect() const { return FOnRedirect; }
  void SetOnRedirect(TNotifyEvent Value);
  TNotifyEvent OnRequestComplete() const { return FOnRequestComplete; }
  void SetOnRequestComplete(TNotifyEvent Value);
  TNotifyEvent OnRequestSent() const { return FOnRequestSent; }
  void SetOnRequestSent(TNotifyEvent Value);
  TNotifyEvent OnResolvingName() const { return FOnResolvingName; }
  void SetOnResolvingName(TNotifyEvent Value);
  TNotifyEvent OnSendingRequest() const { return FOnSendingRequest; }
  void SetOnSendingRequest(TNotifyEvent Value);
  TNotifyEvent OnStateChange() const { return FOnStateChange; }
  void SetOnStateChange(TNotifyEvent Value);
  TNotifyEvent OnDataAvailable() const { return FOnDataAvailable; }
  void SetOnDataAvailable(TNotifyEvent Value);
  TNotifyEvent OnNeedAuth() const { return FOnNeedAuth; }
  void SetOnNeedAuth(TNotifyEvent Value);
  TNotifyEvent OnNeedProxyAuth() const { return FOnNeedProxyAuth; }
  void SetOnNeedProxyAuth(TNotifyEvent Value);
  TNotifyEvent OnError() const { return FOnError; }
  void SetOnError(TNotifyEvent Value);

  // --- Public state ---------------------------------------------------------------------------
  int32_t StatusCode() const { return FStatusCode; }
  bool Success() const { return GetSuccess(); }
  TStringList* ResponseHeaders() const { return FResponseHeaders; }
  // Addition: the value of the header line Name among ResponseHeaders (the name matched without
  // regard to case, as the internet layer's custom header query matches it), without the blanks
  // around it; the Index-th such line, 0 the first. Empty when there is none.
  std::string ResponseHeader(const std::string& Name, int Index = 0) const;
  // Addition: every response header block the latest request received, in order (intermediate,
  // redirect and authentication responses before the final one), byte for byte as the server
  // sent them; read with ResponseHeaders.
  const std::string& ReceivedHeaderBlocks() const { return FReceivedHeaderBlocks; }
  TMemoryStream* ResponseBody() const { return FResponseBody; }
  TMemoryStream* RequestBody() const { return FRequestBody; }
  // Addition for bodies larger than memory: when set, each body chunk is written to this stream
  // of the application's (not owned; TResponseFile writes a file) at its position, in place of
  // ResponseBody, which stays empty. Events, ChunkPosition (the stream's position the chunk was
  // written at), ChunkSize and BodySize keep their meaning. Set it between requests; nil (the
  // default) uses ResponseBody.
  TStream* ResponseStream() const { return FResponseStream; }
  void SetResponseStream(TStream* Value) { FResponseStream = Value; }
  // Addition: the password of an encrypted ClientKey or PKCS#12 ClientCertificate. Public, not
  // published: it is never written to a form file.
  const std::string& ClientKeyPassword() const { return FClientKeyPassword; }
  void SetClientKeyPassword(const std::string& Value) { FClientKeyPassword = Value; }
  // The byte counters and positions are 64-bit, so bodies past 4 GiB count right. Any thread may
  // read them at any time; between events they may already count the next chunk.
  int64_t ChunkPosition() const { return FChunkPosition; }
  DWORD ChunkSize() const { return FChunkSize; }
  uint64_t BodySize() const { return FBodySize; }
  const std::string& ServerAddress() const { return FServerAddress; }
  uint64_t BytesSent() const { return FBytesSent; }
  uint64_t BytesReceived() const { return FBytesReceived; }
  uint64_t TotalBytesReceived() const { return FTotalBytesReceived; }
  const std::string& RedirectUrl() const { return FRedirectUrl; }
  LPVOID StatusInfo() const { return FStatusInfo; }
  DWORD StatusInfoLength() const { return FStatusInfoLength; }
  DWORD LastError() const { return FLastError; }
  // Addition: the internet layer's finer account of the failure LastError reports
  // (INTERNET_FAILURE_*, wininet.h); INTERNET_FAILURE_UNSPECIFIED when it gives none.
  DWORD FailureDetail() const { return FFailureDetail; }
  void SetLastError(DWORD Value);
  // Addition: True when Stop ended the latest request before its body was read to the end, so
  // ResponseBody (or the stream) holds only its first BodySize bytes; the events fire as for a
  // whole body. False after a request that read its whole body, and again from the next Start.
  bool Stopped() const { return GetStopped(); }
  bool Busy() const { return FBusy; }
  void SetBusy(bool Value);
  bool SynchronizeEvents() const { return FSynchronizeEvents; }
  void SetSynchronizeEvents(bool Value);
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value);
  // Manual-reset; signalled when a request handle closes or an asynchronous operation fails.
  // Never reset by the component.
  HANDLE DoneEvent() const { return FDoneEvent; }
  // The request-flag mask derived from InternetFlags (the secure flag is added per request).
  DWORD RequestFlags() const { return FRequestFlags; }

  // --- Requests -------------------------------------------------------------------------------
  // Begins a request: synchronous (the whole exchange runs before it returns) or asynchronous.
  bool Start(bool Sync);
  // A synchronous request; True when it ran and LastError is 0 afterwards.
  bool StartSync();
  // Asks a running request to stop; with no worker the handles are released at once.
  void Stop();
  // Closes the request's handles; clears Busy. A running pass is stopped and waited for first.
  void Cleanup();
  // Reads the open request's raw response header lines into ResponseHeaders; for a request
  // that ended in the authentication path, those of its 401 or 407.
  void GetHeaders();

  // --- Session --------------------------------------------------------------------------------
  void Initialize();
  bool UnInitialize();

  // --- URL model ------------------------------------------------------------------------------
  bool CombineUrl();
  bool CrackUrl();

  // --- Delivery -------------------------------------------------------------------------------
  // Runs Handler with this component as sender: on the owner thread when SynchronizeEvents is on
  // (the calling thread waits; the handler's exception is raised again here), else directly.
  // Does nothing while the component is being destroyed.
  void Synchronize(const TNotifyEvent& Handler);
  // Has the owner thread destroy the component once its worker is done with it; a running
  // request is asked to stop first, as destruction does.
  void PostFree();

  // --- Errors ---------------------------------------------------------------------------------
  // The internet layer's message text for a code.
  std::string FormatMessage(DWORD Code);

 private:
  friend LRESULT orvane::unit::RelayWndProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  friend void orvane::unit::StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext,
                                           DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                                           DWORD dwStatusInformationLength);
  friend struct ::TOrvaneInternals;  // uOrvane/internals.h, not installed

  // The steps of a request, the handling of one status notification and the check after each
  // library call: run by the component itself, its worker and its status callback.
  void SendRequest();
  void RequestComplete();
  void GetBody();
  bool NeedAuth();
  void IstCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                   LPVOID lpvStatusInformation, DWORD dwStatusInformationLength);
  // Value 0 means the guarded call failed: records the thread's last error, fires OnError and
  // raises EInetError unless the code is 0 or ERROR_IO_PENDING.
  void INetCheck(intptr_t Value);

  std::string GetText() const;
  bool GetSuccess() const;
  bool GetStopped() const;

  // Delivery (relay.cpp)
  void RunInPlace(const TNotifyEvent& Handler);
  ORVANE_HIDDEN bool QueueEndToOwner(const std::shared_ptr<TRequestTicket>& Ticket);
  void RunQueuedEnd();
  void PostFreeMessage();
  void RepostFree();
  void FreeFromRelay();

  // Session and request (session.cpp, request.cpp, auth.cpp)
  void ApplyConnectionOption(DWORD Option, const std::string& Value);
  void ApplyTimeouts();
  void ApplyClientCertificate();
  void OpenSession();
  void ReopenSession();
  void CloseSession();
  void StoreSSL(bool Value);
  bool StartRequest(bool Sync);
  void RefuseSecondStart();
  ORVANE_HIDDEN void ReleaseLeftoverRequest(const std::shared_ptr<TRequestTicket>& Previous);
  ORVANE_HIDDEN void OpenRequest(const std::shared_ptr<TRequestTicket>& Ticket, DWORD SecureFlag);
  std::string BuildHeaderBlock();
  void RefuseUnsafeWireText();
  // Reports Code as the failure of a library call would be reported.
  void FailCheck(DWORD Code);
  void ReserveBodyCapacity();
  ORVANE_HIDDEN void ReadBodyChunks(TRequestTicket& Ticket, bool Resumed);
  ORVANE_HIDDEN bool TakeReadResult(const std::shared_ptr<TRequestTicket>& Ticket);
  ORVANE_HIDDEN void WriteChunk(TStream& Body, const TRequestTicket& Ticket);
  ORVANE_HIDDEN char* RoomForDirectRead(const TRequestTicket& Ticket);
  ORVANE_HIDDEN bool ReadChunk(const std::shared_ptr<TRequestTicket>& Ticket, HINTERNET Request,
                               char* Target);
  ORVANE_HIDDEN void CheckCall(const std::shared_ptr<TRequestTicket>& Ticket, bool MayPend,
                               BOOL Done);
  ORVANE_HIDDEN void CleanupRequest(TRequestTicket* Ticket);
  void DeliverRequestComplete();
  ORVANE_HIDDEN void DeliverRequestCompleteOf(const std::shared_ptr<TRequestTicket>& Ticket);
  ORVANE_HIDDEN void RetryAuthentication(const std::shared_ptr<TRequestTicket>& Ticket);
  ORVANE_HIDDEN void SendRequestOf(const std::shared_ptr<TRequestTicket>& Ticket);
  ORVANE_HIDDEN void CompleteRequestOf(const std::shared_ptr<TRequestTicket>& Ticket,
                                       bool Resumed = false);
  ORVANE_HIDDEN void ReadBodyOf(const std::shared_ptr<TRequestTicket>& Ticket,
                                bool Resumed = false);
  void KeepFailureAccount();
  bool CredentialDialogAgreed();
  void EndFailedRequest();

  // Notifications (notify.cpp)
  static DWORD StatusCount(LPVOID Info);
  bool WritesRequestState();
  void NotifyText(std::string& Field, LPVOID Info, const TNotifyEvent& Handler);
  void DeliverEvent(const TNotifyEvent& Handler);
  void RequestCompleted(HINTERNET Request, const INTERNET_ASYNC_RESULT* Result);
  void RequestHandleClosed(DWORD_PTR Context);
  void SignalRequestClosed();

  // The worker of an asynchronous request, a role served on the request's lane (worker.cpp)
  ORVANE_HIDDEN static void ServePass(const std::shared_ptr<TRequestTicket>& Ticket, bool Resumed);
  ORVANE_HIDDEN static void EndPass(TRequestCore& Core,
                                    const std::shared_ptr<TRequestTicket>& Ticket, bool HoldsTurn);
  ORVANE_HIDDEN void RunWorker(TRequestTicket& Ticket, bool Resumed);
  ORVANE_HIDDEN void EndFailedWorker(TRequestTicket& Ticket);
  ORVANE_HIDDEN void StopWorker(TRequestTicket* Ticket);
  ORVANE_HIDDEN bool EndParkedPass(const std::shared_ptr<TRequestTicket>& Ticket);

  // Backing fields, in their declared order.
  std::string FUserAgent;
  HINTERNET FSession = nullptr;
  std::atomic<HINTERNET> FConnection = nullptr;
  std::atomic<HINTERNET> FRequest = nullptr;
  bool FSSL = false;
  std::string FProxy;
  bool FRaiseExceptions = false;
  std::string FURL;
  std::atomic<LPVOID> FStatusInfo = nullptr;
  std::atomic<DWORD> FStatusInfoLength = 0;
  std::atomic<DWORD> FLastError = 0;
  std::atomic<DWORD> FFailureDetail = 0;
  TStringList* FResponseHeaders = nullptr;
  TStringList* FRequestHeaders = nullptr;
  TNotifyEvent FOnSendingRequest;
  TNotifyEvent FOnRequestSent;
  TNotifyEvent FOnClosingConnection;
  TNotifyEvent FOnNameResolved;
  TNotifyEvent FOnConnectedToServer;
  TNotifyEvent FOnRedirect;
  TNotifyEvent FOnIntermediateResponse;
  TNotifyEvent FOnConnectingToServer;
  TNotifyEvent FOnResponseReceived;
  TNotifyEvent FOnRequestComplete;
  TNotifyEvent FOnStateChange;
  TNotifyEvent FOnConnectionClosed;
  TNotifyEvent FOnReceivingResponse;
  TNotifyEvent FOnResolvingName;
  TNotifyEvent FOnDataAvailable;
  TMemoryStream* FResponseBody = nullptr;
  TMemoryStream* FRequestBody = nullptr;
  // The request's state (the counters and positions here, ServerAddress, RedirectUrl, StatusCode,
  // StatusInfo): written by the request's lane only (its status callback, or its pass: one thread
  // at a time, never both at once), by the caller of a synchronous request, and by Start before
  // the request is sent; the writes assert it (TRequestCore::SoleWriterFor). Handlers read it
  // while the writing thread waits for them. The counters are atomic besides, so any thread may
  // read them at any time.
  std::atomic<int64_t> FChunkPosition = 0;
  // The handler handed to the owner thread and what it raised travel in the delivery's own record
  // (WM_HTTPSYNC's lParam), not in fields of the instance.
  std::string FPassword;
  std::string FUserName;
  std::string FMethod;
  std::string FHostName;
  int32_t FPort = 0;
  TNotifyEvent FOnError;
  std::string FURLPath;
  std::string FExtraInfo;
  // The thread serving the request's pass while it runs (0 when none: parked, or no pass).
  std::atomic<DWORD> FThreadId = 0;
  std::string FProxyUserName;
  std::string FProxyPassword;
  TNotifyEvent FOnNeedAuth;
  TNotifyEvent FOnNeedProxyAuth;
  bool FDefaultUi = false;
  std::atomic<bool> FStopping = false;
  int32_t FStatusCode = 0;
  std::string FServerAddress;
  std::atomic<uint64_t> FBytesSent = 0;
  std::atomic<uint64_t> FBytesReceived = 0;
  std::atomic<uint64_t> FTotalBytesReceived = 0;
  std::atomic<DWORD> FChunkSize = 0;
  std::atomic<uint64_t> FBodySize = 0;
  std::string FRedirectUrl;
  std::string FReceivedHeaderBlocks;
  TInternetFlags FInternetFlags;
  DWORD FRequestFlags = 0;
  int32_t FAuthRetries = 0;
  int32_t FAuthCount = 0;
  TStringList* FAcceptTypes = nullptr;
  bool FFreeOnTerminate = false;
  HANDLE FDoneEvent = nullptr;
  int32_t FConnectTimeout = 0;
  bool FSynchronizeEvents = false;
  std::atomic<bool> FBusy = false;
  DWORD FOpenFlags = 0;

  // Additions to the published state.
  int32_t FReceiveTimeout = orvane::unit::DefaultTransferTimeout;
  int32_t FSendTimeout = orvane::unit::DefaultTransferTimeout;
  int32_t FTimeout = 0;
  std::string FClientCertificate;
  std::string FClientKey;
  std::string FClientKeyPassword;

  // Carrying the component onto threads: not part of the published state.
  std::shared_ptr<TRequestCore> FCore;         // shared with the threads that work for it
  bool FHoldsRelayReference = false;           // the constructor took a relay-window reference
  DWORD FSessionOpenFlags = 0;                 // the mode the open session was opened with
  std::atomic<bool> FFreePosted = false;       // the destruction is posted
  bool FCompletionDelivered = false;           // the worker's pass delivered OnRequestComplete
  std::atomic<bool> FFailureReported = false;  // a check reported a failure since Start
  TStream* FResponseStream = nullptr;          // the application's body stream, or nil
};

// --- Unit routines --------------------------------------------------------------------------

namespace orvane {
namespace ORVANE_API unit {

// Registers TOrvane on the palette page "Samples".
void Register();

// The status callback registered on the session: hands each notification to the component whose
// request the context value (that request's ticket) names, while the component is alive.
void StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                    LPVOID lpvStatusInformation, DWORD dwStatusInformationLength);

// --- The relay window: one hidden window per process, on the owner thread --------------------

inline constexpr UINT WM_HTTPEND = 0x8FFC;      // a request's end queued by its lane; lParam:
                                                // the instance, wParam: its serial number
inline constexpr UINT WM_HTTPFREE = 0x8FFD;     // lParam: the instance to destroy; wParam: its
                                                // serial number, or 0 (any registration)
inline constexpr UINT WM_HTTPDESTROY = 0x8FFE;  // destroys the relay window
inline constexpr UINT WM_HTTPSYNC = 0x8FFF;     // lParam: the delivery (the handler to run, what
                                                // it raised); sent by Synchronize; wParam: 0

inline constexpr char RelayWindowClassName[] = "TOrvaneWindow";

LRESULT RelayWndProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HWND AllocateRelayWindow();
void DeallocateRelayWindow();

// The relay window (0 when there is none) and the number of live instances holding a reference.
// Changed only on the owner thread.
HWND RelayWindowHandle();
int32_t RelayWindowRefCount();
// The module that owns the relay window's class.
HINSTANCE OrvaneModuleHandle();

}  // namespace unit
}  // namespace orvane

#pragma pop_macro("Success")

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::unit;
using namespace orvane::vcl;
using namespace orvane::win;
using namespace orvane::inet;
#endif
