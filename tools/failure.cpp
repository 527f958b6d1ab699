#include "failure.h"

#include <wininet.h>

int ExitStatusFor(DWORD error, DWORD detail, bool viaProxy) {
  using namespace exit_status;
  switch (detail) {
    case INTERNET_FAILURE_EMPTY_RESPONSE:
      return EmptyResponse;
    case INTERNET_FAILURE_STATUS_LINE:
      return UnsupportedResponse;
    case INTERNET_FAILURE_BAD_CHUNK:
      return ConnectionLost;
    case INTERNET_FAILURE_BODY_CUT_SHORT:
      return BodyCutShort;
    case INTERNET_FAILURE_BAD_ENCODING:
      return BadContentEncoding;
    default:
      break;
  }
  switch (error) {
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return UnsupportedScheme;
    case ERROR_INTERNET_INVALID_URL:
      return BadUrl;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return viaProxy ? ProxyNotResolved : HostNotResolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return CannotConnect;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return BadResponse;
    case ERROR_INSUFFICIENT_BUFFER:
      return HeaderTooLarge;
    case ERROR_INTERNET_TIMEOUT:
      return TimedOut;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
      return TlsFailed;
    case ERROR_INVALID_PARAMETER:
      return TextRefused;
    case ERROR_HTTP_REDIRECT_FAILED:
      return TooManyRedirects;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      return ConnectionLost;
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
      return CertificateRefused;
    default:
      return OtherFailure;
  }
}

std::string FailureSubject(DWORD error, const TEndpoint& endpoint) {
  const std::string server = endpoint.host + ":" + std::to_string(endpoint.port);
  const std::string proxy = "proxy " + endpoint.proxy;
  const bool viaProxy = !endpoint.proxy.empty();
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return viaProxy ? "cannot resolve the host of " + proxy
                      : "cannot resolve host " + endpoint.host;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return "cannot connect to " + (viaProxy ? proxy : server);
    case ERROR_INTERNET_TIMEOUT:
      return "timed out talking to " + (viaProxy ? proxy : server);
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return "TLS handshake with " + server + " failed";
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
      return "TLS handshake with " + server + " refused for want of a client certificate";
    case ERROR_INTERNET_INVALID_CA:
      return "certificate of " + server + " is not trusted";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return "certificate of " + server + " is out of date";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return "certificate of " + server + " is not for " + endpoint.host;
    case ERROR_HTTP_REDIRECT_FAILED:
      return "too many redirects from " + server;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      return "connection to " + server + " lost";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_INSUFFICIENT_BUFFER:
      return "invalid response from " + server;
    case ERROR_INTERNET_INVALID_URL:
      return "malformed URL";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return "unsupported URL scheme";
    case ERROR_INVALID_PARAMETER:
      return "request refused: a control byte in the method, URL, header or credentials";
    case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
      return "redirect from " + server + " refused";
    default:
      return "request to " + server + " failed";
  }
}
