#include "tls.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <cstdlib>

#include "wininet.h"

namespace wininet {
namespace {

int AcceptDateErrors(int preverified, X509_STORE_CTX* store) {
  if (preverified != 0) return preverified;
  const int error = X509_STORE_CTX_get_error(store);
  if (error != X509_V_ERR_CERT_HAS_EXPIRED && error != X509_V_ERR_CERT_NOT_YET_VALID) return 0;
  // Cleared so that the handshake's final verify result does not report it.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

CURLcode PrepareContext(CURL*, void* ssl_ctx, void* ignore_date) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  if (const char* ca_file = std::getenv("ORVANE_CA_FILE"); ca_file != nullptr && *ca_file) {
    if (SSL_CTX_load_verify_locations(context, ca_file, nullptr) != 1) {
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  if (ignore_date != nullptr) {
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), AcceptDateErrors);
  }
  return CURLE_OK;
}

}  // namespace

bool ConfigureTls(CURL* easy, DWORD request_flags) {
  const bool ignore_name = (request_flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) != 0;
  const bool ignore_date = (request_flags & INTERNET_FLAG_IGNORE_CERT_DATE_INVALID) != 0;
  void* ignore_date_flag = ignore_date ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr;
  return curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, ignore_name ? 0L : 2L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareContext) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, ignore_date_flag) == CURLE_OK &&
         // Resumed sessions skip verification: each handshake checks the certificate anew.
         curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK;
}

}  // namespace wininet
