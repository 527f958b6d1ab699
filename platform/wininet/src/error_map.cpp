#include "error_map.h"

#include <openssl/x509_vfy.h>

#include <cerrno>

#include "wininet.h"

namespace wininet {
namespace {

// Only meaningful once libcurl has reported a failed verification. That is why even X509_V_OK
// yields an error here: the chain was accepted, yet the peer was not.
DWORD MapCertificateFailure(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return ERROR_INTERNET_INVALID_CA;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    // libcurl checks the host name itself after the chain verified, and records a mismatch as
    // "unspecified".
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    default:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
  }
}

// An errno of 0, when libcurl recorded none, counts as aborted, like other values except the two
// reset codes. EPIPE belongs with ECONNRESET because it means writing to a connection the other
// side has closed.
DWORD MapSocketFailure(long os_errno) {
  return os_errno == ECONNRESET || os_errno == EPIPE ? ERROR_INTERNET_CONNECTION_RESET
                                                     : ERROR_INTERNET_CONNECTION_ABORTED;
}

}  // namespace

DWORD MapCurlResult(CURLcode result, const FailureDetail& detail) {
  switch (result) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The layer only builds http and https URLs, so this is a server answering in no HTTP
      // version libcurl accepts (a garbage status line).
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // The connection ended before the announced length of the body had arrived.
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return MapSocketFailure(detail.os_errno);
    case CURLE_PEER_FAILED_VERIFICATION:
      return MapCertificateFailure(detail.verify_result);
    // The certificate authority file could not be loaded or the issuer check failed, so no verify
    // result is consulted.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    // Results without a case of their own, including codes a newer libcurl may add, end up here
    // and are never taken for success.
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

DWORD FailureDetailOf(CURLcode result) {
  switch (result) {
    case CURLE_GOT_NOTHING:
      return INTERNET_FAILURE_EMPTY_RESPONSE;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return INTERNET_FAILURE_STATUS_LINE;
    case CURLE_PARTIAL_FILE:
      return INTERNET_FAILURE_BODY_CUT_SHORT;
    case CURLE_BAD_CONTENT_ENCODING:
      return INTERNET_FAILURE_BAD_ENCODING;
    default:
      return INTERNET_FAILURE_UNSPECIFIED;
  }
}

}  // namespace wininet
