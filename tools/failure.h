// Exit statuses (curl's numbers where one exists) and the one-line message of a failure.
#pragma once

#include <string>

#include <windows.h>

namespace exit_status {
inline constexpr int Ok = 0;
inline constexpr int UnsupportedScheme = 1;
inline constexpr int UnsupportedResponse = 1;  // a status line of no HTTP/1.x (curl's 1 too)
inline constexpr int Usage = 2;
inline constexpr int BadUrl = 3;
inline constexpr int ProxyNotResolved = 5;
inline constexpr int HostNotResolved = 6;
inline constexpr int CannotConnect = 7;
inline constexpr int BadResponse = 8;
inline constexpr int BodyCutShort = 18;
inline constexpr int HttpError = 22;
inline constexpr int HeaderTooLarge = 27;
inline constexpr int WriteError = 23;
inline constexpr int ReadError = 26;
inline constexpr int TimedOut = 28;
inline constexpr int TlsFailed = 35;
inline constexpr int TextRefused = 43;
inline constexpr int TooManyRedirects = 47;
inline constexpr int EmptyResponse = 52;
inline constexpr int ConnectionLost = 56;
inline constexpr int RangeRefused = 33;
inline constexpr int BadOptionSyntax = 49;
inline constexpr int CertificateRefused = 60;
inline constexpr int FileTooLarge = 63;
inline constexpr int BadContentEncoding = 61;
inline constexpr int OtherFailure = 65;
inline constexpr int CaFileUnreadable = 77;
inline constexpr int Interrupted = 130;
}  // namespace exit_status

// What a request went to, for naming it in messages.
struct TEndpoint {
  std::string host;
  int port = 0;
  std::string proxy;  // "" without a proxy
};

// curl's exit status for a failure of the component: its code, and the layer's finer detail
// (INTERNET_FAILURE_*) where curl tells failures apart that share a code.
int ExitStatusFor(DWORD error, DWORD detail, bool viaProxy);

// "what failed" for a library error, naming the host and port or the proxy.
std::string FailureSubject(DWORD error, const TEndpoint& endpoint);
