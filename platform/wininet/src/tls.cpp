/*
 * Applies one transfer's certificate rules in two stages. ConfigureTls sets the libcurl options on
 * the easy handle and registers PrepareContext, which libcurl calls later with the OpenSSL
 * context, before the handshake. There the extra CA file is loaded and, if the policy tolerates
 * some errors, a verify callback is installed. The same TlsPolicy carries data both ways: its
 * settings are read while the context is prepared, and the handshake writes certificate_requested,
 * which Transfer consults to explain a failure. The process-wide flag is only stored and reported
 * here; a connection obeys its policy's ignore_unknown_ca.
 */
#include "tls.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "wininet.h"

namespace wininet {
namespace {

std::atomic<DWORD> process_security_flags = 0;

bool IsDateError(int error) {
  return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

bool IsIssuerError(int error) {
  return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
         error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE || error == X509_V_ERR_CERT_UNTRUSTED;
}

// A verify callback that accepts the errors `accepted` names and no others.
template <bool (*... accepted)(int)>
int AcceptErrors(int preverified, X509_STORE_CTX* store) {
  // OpenSSL also calls this for certificates that passed, with a nonzero value to hand back
  // unchanged.
  if (preverified != 0) return preverified;
  const int error = X509_STORE_CTX_get_error(store);
  // Returning 0 stops the verification and leaves the error in the store to be reported.
  if (!(accepted(error) || ...)) return 0;
  // Cleared so that the handshake's final verify result does not report it.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

// A verify callback gets no user pointer, so the policy's choice is built into the function
// picked: each combination is its own instantiation.
SSL_verify_cb VerifyCallback(const TlsPolicy& policy) {
  if (policy.ignore_date && policy.ignore_unknown_ca)
    return AcceptErrors<IsDateError, IsIssuerError>;
  if (policy.ignore_date) return AcceptErrors<IsDateError>;
  if (policy.ignore_unknown_ca) return AcceptErrors<IsIssuerError>;
  return nullptr;
}

constexpr int kCertificateRequest = 13;  // the handshake message type

// Notes a server's CertificateRequest, whatever the protocol version.
void WatchHandshake(int write_p, int, int content_type, const void* message, size_t length, SSL*,
                    void* data) {
  // A write_p of 0 marks a received message; the length check guards the read of the first byte,
  // which holds the handshake type.
  if (write_p != 0 || content_type != SSL3_RT_HANDSHAKE || length == 0) return;
  if (*static_cast<const unsigned char*>(message) == kCertificateRequest) {
    static_cast<TlsPolicy*>(data)->certificate_requested = true;
  }
}

CURLcode PrepareContext(CURL*, void* ssl_ctx, void* data) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  auto* policy = static_cast<TlsPolicy*>(data);
  SSL_CTX_set_msg_callback(context, WatchHandshake);
  SSL_CTX_set_msg_callback_arg(context, policy);
  if (!policy->extra_ca_file.empty() &&
      SSL_CTX_load_verify_locations(context, policy->extra_ca_file.c_str(), nullptr) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (SSL_verify_cb callback = VerifyCallback(*policy)) {
    // The mode libcurl chose is passed back as it was, so only the callback changes.
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), callback);
  }
  return CURLE_OK;
}

}  // namespace

DWORD SetProcessSecurityFlags(const void* buffer, DWORD length) {
  if (buffer == nullptr || length != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  DWORD flags = 0;
  std::memcpy(&flags, buffer, sizeof flags);
  // One unsupported bit rejects the whole value and keeps the earlier flags; 0 passes and clears
  // them.
  if ((flags & ~SECURITY_FLAG_IGNORE_UNKNOWN_CA) != 0) return ERROR_INVALID_PARAMETER;
  process_security_flags = flags;
  return ERROR_SUCCESS;
}

bool IgnoreUnknownCa() {
  return (process_security_flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA) != 0;
}

std::string ExtraCaFile() {
  const char* ca_file = std::getenv("ORVANE_CA_FILE");
  return ca_file != nullptr ? ca_file : "";
}

bool IsPkcs12File(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(64, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 64 bytes is cut to what was read, so no padding is searched and an empty
  // file yields false.
  head.resize(static_cast<size_t>(file.gcount()));
  return !head.empty() && head.find("-----BEGIN") == std::string::npos;
}

namespace {

// A certificate of "" presents none (libcurl's default).
bool ConfigureClientCertificate(CURL* easy, const ClientCertificate& client) {
  // A null pointer puts the option back to its default, clearing a value set earlier on the
  // handle.
  auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
  return curl_easy_setopt(easy, CURLOPT_SSLCERT, text(client.cert_file)) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, client.pkcs12 ? "P12" : "PEM") == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSLKEY, text(client.key_file)) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_KEYPASSWD, text(client.key_password)) == CURLE_OK;
}

}  // namespace

bool ConfigureTls(CURL* easy, DWORD request_flags, TlsPolicy& policy) {
  // Only the host check depends on this flag: 2 demands a matching name, 0 skips it, while the
  // chain is still verified.
  const bool ignore_name = (request_flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) != 0;
  return ConfigureClientCertificate(easy, policy.client) &&
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, ignore_name ? 0L : 2L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareContext) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &policy) == CURLE_OK &&
         // Resumed sessions skip verification: each handshake checks the certificate anew.
         curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK;
}

}  // namespace wininet
