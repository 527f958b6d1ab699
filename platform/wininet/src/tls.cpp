/*
 * Sets up certificate checks on a libcurl handle: ConfigureTls sets the options, and libcurl later
 * calls PrepareContext to apply the policy to the OpenSSL context.
 */
#include "tls.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <cstdlib>

#include "wininet.h"

namespace wininet {
namespace {

// Returning 1 lets verification go on, so a certificate that is expired and also has an untrusted
// issuer still fails on the issuer.
int AcceptDateErrors(int preverified, X509_STORE_CTX* store) {
  if (preverified != 0) return preverified;
  const int error = X509_STORE_CTX_get_error(store);
  if (error != X509_V_ERR_CERT_HAS_EXPIRED && error != X509_V_ERR_CERT_NOT_YET_VALID) return 0;
  // Cleared so that the handshake's final verify result does not report it.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

CURLcode PrepareContext(CURL*, void* ssl_ctx, void* data) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  const auto* policy = static_cast<const TlsPolicy*>(data);
  if (!policy->extra_ca_file.empty() &&
      SSL_CTX_load_verify_locations(context, policy->extra_ca_file.c_str(), nullptr) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (policy->ignore_date) {
    // Keeps the verify mode libcurl chose and replaces only the callback.
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), AcceptDateErrors);
  }
  return CURLE_OK;
}

}  // namespace

std::string ExtraCaFile() {
  const char* ca_file = std::getenv("ORVANE_CA_FILE");
  return ca_file != nullptr ? ca_file : "";
}

// Stops at the first refused option. libcurl keeps the policy's address, not a copy; host check 2
// demands a matching name, 0 skips that check.
bool ConfigureTls(CURL* easy, DWORD request_flags, const TlsPolicy& policy) {
  const bool ignore_name = (request_flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) != 0;
  return curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, ignore_name ? 0L : 2L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareContext) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &policy) == CURLE_OK &&
         // Resumed sessions skip verification: each handshake checks the certificate anew.
         curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK;
}

}  // namespace wininet
