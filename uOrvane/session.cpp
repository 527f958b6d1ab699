// The session: opening, closing, reopening, and the credentials applied to a connection.
#include "request_core.h"
#include "uOrvane.h"

// An open session is closed first, so none is left behind.
void TOrvane::Initialize() {
  if (FSession) CloseSession();
  UnlessGone([this] { OpenSession(); });
}

void TOrvane::OpenSession() {
  Guarded(
      [this] {
        if (!FProxy.empty()) {
          FSession = InternetOpenA(FUserAgent.c_str(), INTERNET_OPEN_TYPE_PROXY, FProxy.c_str(),
                                   nullptr, FOpenFlags);
        } else {
          FSession = InternetOpenA(FUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                   nullptr, FOpenFlags);
        }
        INetCheck(FSession ? -1 : 0);
        FSessionOpenFlags = FOpenFlags;
        InternetSetStatusCallback(FSession, StatusCallback);
      },
      [this] {
        if (FRaiseExceptions) throw;
      });
}

bool TOrvane::UnInitialize() {
  StopWorker();
  Cleanup();
  bool closed = true;
  if (FSession) closed = InternetCloseHandle(FSession) != FALSE;
  FSession = nullptr;
  return closed;
}

void TOrvane::SetUserAgent(const std::string& Value) {
  FUserAgent = Value;
  ReopenSession();
}

void TOrvane::SetProxy(const std::string& Value) {
  FProxy = Value;
  ReopenSession();
}

void TOrvane::ReopenSession() {
  if (!FSession) return;
  UnInitialize();
  UnlessGone([this] { OpenSession(); });
}

void TOrvane::ApplyConnectionOption(DWORD Option, const std::string& Value) {
  if (!FConnection) return;
  InternetSetOptionA(FConnection, Option, const_cast<char*>(Value.c_str()),
                     static_cast<DWORD>(Value.size()));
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
  ApplyConnectionOption(INTERNET_OPTION_PROXY_PASSWORD, FProxyPassword);
}
