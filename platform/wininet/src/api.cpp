// The exported functions of the engine: argument checks and handle lookups; the work is done by
// the handle objects and the engine.
#include <cstring>

#include <memory>
#include <optional>
#include <string>

#include "connection.h"
#include "connection_limits.h"
#include "decoding.h"
#include "failure.h"
#include "handles.h"
#include "headers.h"
#include "name_overrides.h"
#include "request.h"
#include "request_target.h"
#include "session.h"
#include "tls.h"
#include "wininet.h"

using wininet::Connection;
using wininet::Failure;
using wininet::FindHandle;
using wininet::HandleKind;
using wininet::HandleObject;
using wininet::HandleTable;
using wininet::Notifier;
using wininet::Request;
using wininet::Session;

namespace {

// As a header length, this value means the text ends at its NUL; HeaderBlock is the one place that
// interprets it.
constexpr DWORD kZeroTerminated = static_cast<DWORD>(-1);

// Sets the last error and gives the null handle in one expression, so a failing path in a
// handle-returning function is a single return.
HINTERNET NullHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

std::optional<wininet::ProxyConfig> ProxyConfigFor(DWORD access_type, LPCSTR proxy) {
  switch (access_type) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
      return wininet::ProxyFromEnvironment();
    case INTERNET_OPEN_TYPE_DIRECT:
      return wininet::ProxyConfig{};
    case INTERNET_OPEN_TYPE_PROXY: {
      std::string normalized = wininet::NormalizeProxy(proxy != nullptr ? proxy : "");
      if (normalized.empty() || wininet::HasControlByte(normalized) ||
          !wininet::HasSafeCredentials(normalized)) {
        return std::nullopt;
      }
      wininet::ProxyConfig config;
      config.proxy = std::move(normalized);
      return config;
    }
    default:
      return std::nullopt;
  }
}

// Registers a child handle and attaches it to its parent; nullptr (last error 6) when the parent
// was closed meanwhile.
HINTERNET AddChild(wininet::Children& siblings, const std::shared_ptr<HandleObject>& child) {
  // The child enters the table before its parent's list because Adopt prunes listed children whose
  // handle the table cannot find. In the opposite order, another thread's Adopt could drop a child
  // that is just being opened.
  const HINTERNET handle = HandleTable::Instance().Add(child);
  if (!siblings.Adopt(child)) {
    // Undoes the registration without calling Close, so no closing notification is queued for a
    // handle the caller never received.
    HandleTable::Instance().Remove(handle);
    return NullHandle(ERROR_INVALID_HANDLE);
  }
  return handle;
}

// The view borrows the caller's buffer and must not outlive the call. A null pointer gives an
// empty block whatever the length says; an explicit length cuts the text, so "A: b\r\n" with
// length 4 gives "A: b".
std::string_view HeaderBlock(LPCSTR headers, DWORD length) {
  if (headers == nullptr) return {};
  if (length == kZeroTerminated) return headers;
  return std::string_view(headers, length);
}

// A space is refused because it separates the parts of an HTTP request line: "GET /x" as a method
// would bring its own target.
bool IsValidMethod(std::string_view method) {
  return !method.empty() && !wininet::HasControlByte(method) &&
         method.find(' ') == std::string_view::npos;
}

// The options that, set on no handle, are the process's own.
bool IsProcessOption(DWORD option) {
  return option == INTERNET_OPTION_SECURITY_FLAGS || option == INTERNET_OPTION_HTTP_DECODING ||
         option == INTERNET_OPTION_RESOLVE_HOST || option == INTERNET_OPTION_ADDRESS_FAMILY ||
         option == INTERNET_OPTION_MAX_CONNS_PER_SERVER ||
         option == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER;
}

DWORD SetProcessOption(DWORD option, const void* buffer, DWORD length) {
  if (option == INTERNET_OPTION_SECURITY_FLAGS) {
    return wininet::SetProcessSecurityFlags(buffer, length);
  }
  if (option == INTERNET_OPTION_RESOLVE_HOST || option == INTERNET_OPTION_ADDRESS_FAMILY) {
    return wininet::SetProcessNameOption(option, buffer, length);
  }
  if (option == INTERNET_OPTION_HTTP_DECODING) return wininet::SetProcessDecoding(buffer, length);
  return wininet::SetProcessConnectionLimit(option, buffer, length);
}

}  // namespace

namespace orvane::inet {

// The unnamed fourth parameter is ignored, and a null agent becomes an empty one.
HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy, LPCSTR,
                        DWORD dwFlags) {
  const std::string agent = lpszAgent != nullptr ? lpszAgent : "";
  auto proxy = ProxyConfigFor(dwAccessType, lpszProxy);
  if (!proxy || wininet::HasControlByte(agent)) return NullHandle(ERROR_INVALID_PARAMETER);
  const bool async = (dwFlags & INTERNET_FLAG_ASYNC) != 0;
  auto session = std::make_shared<Session>(agent, std::move(*proxy), async);
  SetLastError(ERROR_SUCCESS);
  return HandleTable::Instance().Add(session);
}

// Failure returns INTERNET_INVALID_STATUS_CALLBACK because a null result can mean that no callback
// was set before. Connections and requests read their parent's callback when they are opened, so a
// callback set on the parent later is not passed on to them here.
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET hInternet,
                                                   INTERNET_STATUS_CALLBACK lpfnInternetCallback) {
  const std::shared_ptr<HandleObject> object = HandleTable::Instance().Find(hInternet);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INTERNET_INVALID_STATUS_CALLBACK;
  }
  return object->Notifications().ExchangeCallback(lpfnInternetCallback);
}

HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD,
                           DWORD_PTR dwContext) {
  const auto session = FindHandle<Session>(hInternet, HandleKind::kSession);
  if (!session) return nullptr;
  // A host holding a URL delimiter would change where the request goes.
  if (lpszServerName == nullptr || *lpszServerName == '\0' ||
      wininet::HasControlByte(lpszServerName) ||
      std::string_view(lpszServerName).find_first_of("@/?#\\ ") != std::string_view::npos) {
    return NullHandle(ERROR_INVALID_PARAMETER);
  }
  if ((lpszUserName != nullptr && !wininet::IsSafeCredential(lpszUserName)) ||
      (lpszPassword != nullptr && !wininet::IsSafeCredential(lpszPassword))) {
    return NullHandle(ERROR_INVALID_PARAMETER);
  }
  if (dwService != INTERNET_SERVICE_HTTP) return NullHandle(ERROR_INTERNET_INVALID_OPERATION);
  wininet::OptionSet options;
  if (lpszUserName != nullptr) options.user = lpszUserName;
  if (lpszPassword != nullptr) options.password = lpszPassword;
  auto notifier =
      std::make_shared<Notifier>(dwContext, session->Notifications().Callback(), session->Async());
  auto connection = std::make_shared<Connection>(session, lpszServerName, nServerPort,
                                                 std::move(options), notifier);
  const HINTERNET handle = AddChild(session->Connections(), connection);
  if (handle == nullptr) return nullptr;
  notifier->PushResult(INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
  if (!session->Async()) notifier->DeliverPending();
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                        DWORD dwBufferLength) {
  if (hInternet == nullptr && IsProcessOption(dwOption)) {
    const DWORD error = SetProcessOption(dwOption, lpBuffer, dwBufferLength);
    if (error != ERROR_SUCCESS) return Failure(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const std::shared_ptr<HandleObject> object = HandleTable::Instance().Find(hInternet);
  if (!object) return Failure(ERROR_INVALID_HANDLE);
  DWORD error = ERROR_SUCCESS;
  switch (object->Kind()) {
    case HandleKind::kSession:
      error = static_cast<Session&>(*object).SetOption(dwOption, lpBuffer, dwBufferLength);
      break;
    case HandleKind::kConnection:
      error = static_cast<Connection&>(*object).SetOption(dwOption, lpBuffer, dwBufferLength);
      break;
    case HandleKind::kRequest:
      error = static_cast<Request&>(*object).SetOption(dwOption, lpBuffer, dwBufferLength);
      break;
  }
  if (error != ERROR_SUCCESS) return Failure(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR,
                           LPCSTR, LPCSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext) {
  const auto connection = FindHandle<Connection>(hConnect, HandleKind::kConnection);
  if (!connection) return nullptr;
  // A null or empty verb becomes GET, but only a null object name becomes "/"; an empty one goes
  // to EncodeRequestTarget as it is.
  const std::string method = lpszVerb != nullptr && *lpszVerb != '\0' ? lpszVerb : "GET";
  const std::string object = lpszObjectName != nullptr ? lpszObjectName : "/";
  const auto accept = wininet::JoinAcceptTypes(lplpszAcceptTypes);
  // Control bytes are looked for in the raw object name, before EncodeRequestTarget changes it.
  if (!IsValidMethod(method) || wininet::HasControlByte(object) || !accept) {
    return NullHandle(ERROR_INVALID_PARAMETER);
  }
  // The mode belongs to the session, so it is reached through the connection's owner.
  const bool async = connection->Owner()->Async();
  auto notifier =
      std::make_shared<Notifier>(dwContext, connection->Notifications().Callback(), async);
  auto request = std::make_shared<Request>(connection, method, wininet::EncodeRequestTarget(object),
                                           *accept, dwFlags, notifier);
  const HINTERNET handle = AddChild(connection->Requests(), request);
  if (handle == nullptr) return nullptr;
  request->Channel().NotifyCreated(handle);
  if (!async) notifier->DeliverPending();
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                      LPVOID lpOptional, DWORD dwOptionalLength) {
  const auto request = FindHandle<Request>(hRequest, HandleKind::kRequest);
  if (!request) return FALSE;
  auto lines = wininet::ParseHeaderBlock(HeaderBlock(lpszHeaders, dwHeadersLength));
  std::string body;
  // A null pointer with a length, or a pointer with length zero, means no body. The bytes are
  // copied, so the request does not depend on the caller's buffer after this call.
  if (lpOptional != nullptr && dwOptionalLength > 0) {
    body.assign(static_cast<const char*>(lpOptional), dwOptionalLength);
  }
  // The headers are compared with the body's real size, so the body has to be built first. The
  // test of lines must stay on the left, as it guards the dereference.
  if (!lines || wininet::ContradictsBody(*lines, body.size())) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  return request->Send(std::move(*lines), std::move(body));
}

BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                    LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) {
  const auto request = FindHandle<Request>(hRequest, HandleKind::kRequest);
  if (!request) return FALSE;
  if (lpdwBufferLength == nullptr) return Failure(ERROR_INVALID_PARAMETER);
  return request->Query(dwInfoLevel, lpBuffer, lpdwBufferLength, lpdwIndex);
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead) {
  // The count is cleared before the handle is looked up, so a caller that ignores a later failure
  // here sees zero bytes, not a stale number.
  if (lpdwNumberOfBytesRead == nullptr) return Failure(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesRead = 0;
  const auto request = FindHandle<Request>(hFile, HandleKind::kRequest);
  if (!request) return FALSE;
  // A null buffer is accepted only for a read of zero bytes.
  if (lpBuffer == nullptr && dwNumberOfBytesToRead > 0) return Failure(ERROR_INVALID_PARAMETER);
  return request->Read(lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead);
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  // Removal comes before Close, so the handle can no longer be looked up while the object shuts
  // down; the returned reference keeps the object alive until then.
  const std::shared_ptr<HandleObject> object = HandleTable::Instance().Remove(hInternet);
  if (!object) return Failure(ERROR_INVALID_HANDLE);
  object->Close();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetGetEnvironmentProxyA(BOOL fSecure, LPCSTR lpszHost, LPSTR lpszProxy,
                                  LPDWORD lpdwLength) {
  if (lpszHost == nullptr || lpdwLength == nullptr) return Failure(ERROR_INVALID_PARAMETER);
  const std::string proxy =
      wininet::ProxyFor(wininet::ProxyFromEnvironment(), fSecure != FALSE, lpszHost);
  const DWORD needed = static_cast<DWORD>(proxy.size() + 1);
  if (lpszProxy == nullptr || *lpdwLength < needed) {
    *lpdwLength = needed;
    return Failure(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(lpszProxy, proxy.c_str(), needed);
  *lpdwLength = needed - 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace orvane::inet
