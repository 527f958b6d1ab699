// The session: opening, closing, reopening, and the credentials applied to a connection.
#include <algorithm>
#include <utility>

#include "request_core.h"
#include "uOrvane.h"
#include "wire_text.h"

bool TOrvane::SetMaxConnectionsPerServer(uint32_t Count) {
  // The option is passed by address, so it needs a DWORD variable; the null handle ties it to no
  // single session.
  DWORD cap = Count;
  return InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &cap, sizeof cap);
}

// An open session is closed first, so none is left behind.
void TOrvane::Initialize() {
  if (FSession) CloseSession();
  UnlessGone([this] { OpenSession(); });
}

void TOrvane::OpenSession() {
  Guarded(
      [this] {
        // c_str() ends at the first zero byte, so the library would silently get a shortened proxy
        // or agent.
        if (HoldsZeroByte(FProxy) || HoldsZeroByte(FUserAgent)) FailCheck(ERROR_INVALID_PARAMETER);
        if (!FProxy.empty()) {
          FSession = InternetOpenA(FUserAgent.c_str(), INTERNET_OPEN_TYPE_PROXY, FProxy.c_str(),
                                   nullptr, FOpenFlags);
        } else {
          FSession = InternetOpenA(FUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                   nullptr, FOpenFlags);
        }
        // Maps the handle to INetCheck's convention, where 0 is failure. If it raises, the flags
        // and the callback below are not set.
        INetCheck(FSession ? -1 : 0);
        FSessionOpenFlags = FOpenFlags;
        InternetSetStatusCallback(FSession, StatusCallback);
      },
      [this] {
        // The bare throw re-raises the exception being handled, so this callable must run inside
        // Guarded's handler. With FRaiseExceptions off the exception ends here.
        if (FRaiseExceptions) throw;
      });
}

// A handler that the end of a parked pass runs here may destroy the component.
bool TOrvane::UnInitialize() {
  // A local rather than a field, so it can be returned even if the component is gone. It stays
  // true when no session was open.
  bool closed = true;
  UnlessGone([&] {
    // Order matters: the worker stops using the handles before the request is cleaned up, and the
    // session they belong to closes last.
    StopWorker(nullptr);
    CleanupRequest(nullptr);
    if (FSession) closed = InternetCloseHandle(FSession) != FALSE;
    // Cleared even when closing failed, so ReopenSession and Initialize see no open session.
    FSession = nullptr;
  });
  return closed;
}

void TOrvane::SetUserAgent(const std::string& Value) {
  FUserAgent = Value;
  // The agent is handed over only in InternetOpenA, so an open session must be replaced to pick up
  // a new one; the same holds for the proxy.
  ReopenSession();
}

void TOrvane::SetProxy(const std::string& Value) {
  FProxy = Value;
  ReopenSession();
}

void TOrvane::ReopenSession() {
  // With no session the new value just waits in its field for the next OpenSession.
  if (!FSession) return;
  UnInitialize();
  UnlessGone([this] { OpenSession(); });
}

void TOrvane::ApplyConnectionOption(DWORD Option, const std::string& Value) {
  // Without a connection the setters below only store their value.
  if (!FConnection) return;
  // The length excludes the terminator: "bob" is passed as 3. The cast is needed because the
  // parameter is not const.
  InternetSetOptionA(FConnection, Option, const_cast<char*>(Value.c_str()),
                     static_cast<DWORD>(Value.size()));
}

// The connect time-out, the receive and send time-outs and the whole request's; results ignored.
void TOrvane::ApplyTimeouts() {
  // Clamping keeps a negative total at "none": -5 becomes 0, where the cast to DWORD below would
  // give 4294967291.
  const std::pair<DWORD, int32_t> timeouts[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, FConnectTimeout},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, FReceiveTimeout},
      {INTERNET_OPTION_SEND_TIMEOUT, FSendTimeout},
      {INTERNET_OPTION_TOTAL_TIMEOUT, std::max(FTimeout, 0)}};
  for (const auto& [option, milliseconds] : timeouts) {
    DWORD value = static_cast<DWORD>(milliseconds);
    InternetSetOptionA(FConnection, option, &value, sizeof(value));
  }
}

// The client certificate of the request (empty texts present none); results ignored.
void TOrvane::ApplyClientCertificate() {
  ApplyConnectionOption(INTERNET_OPTION_CLIENT_CERT_FILE, FClientCertificate);
  ApplyConnectionOption(INTERNET_OPTION_CLIENT_KEY_FILE, FClientKey);
  ApplyConnectionOption(INTERNET_OPTION_CLIENT_KEY_PASSWORD, FClientKeyPassword);
}

void TOrvane::SetUserName(const std::string& Value) {
  FUserName = Value;
  ApplyConnectionOption(INTERNET_OPTION_USERNAME, FUserName);
}

void TOrvane::SetPassword(const std::string& Value) {
  FPassword = Value;
  ApplyConnectionOption(INTERNET_OPTION_PASSWORD, FPassword);
}

void TOrvane::SetProxyUserName(const std::string& Value) {
  FProxyUserName = Value;
  ApplyConnectionOption(INTERNET_OPTION_PROXY_USERNAME, FProxyUserName);
}

void TOrvane::SetProxyPassword(const std::string& Value) {
  FProxyPassword = Value;
  // As in the other credential setters, the field is stored first and then passed on, so an open
  // connection gets the new value at once.
  ApplyConnectionOption(INTERNET_OPTION_PROXY_PASSWORD, FProxyPassword);
}
