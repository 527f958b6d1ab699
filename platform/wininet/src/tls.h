// Certificate checks of https requests.
#pragma once

#include <curl/curl.h>

#include <string>

#include <windows.h>

namespace wininet {

// The certificate a request presents when the server asks for one.
struct ClientCertificate {
  std::string cert_file;  // "" for none
  std::string key_file;   // "" when cert_file holds the key
  std::string key_password;
  bool pkcs12 = false;  // cert_file is PKCS#12, not PEM
};

// How one transfer checks certificates; it must outlive the transfer's handshakes.
struct TlsPolicy {
  std::string extra_ca_file;       // trusted besides the system's store; "" for none
  bool ignore_date = false;        // INTERNET_FLAG_IGNORE_CERT_DATE_INVALID
  bool ignore_unknown_ca = false;  // SECURITY_FLAG_IGNORE_UNKNOWN_CA of the process
  ClientCertificate client;
  // Set by the handshakes (engine thread): a server asked for a client certificate.
  bool certificate_requested = false;
};

// A client certificate file holds PKCS#12 rather than PEM: it does not start as PEM text does.
// Read on the thread that sends; an unreadable file counts as PEM (libcurl reports it).
bool IsPkcs12File(const std::string& path);

// The process's security flags (INTERNET_OPTION_SECURITY_FLAGS on no handle): a DWORD holding
// SECURITY_FLAG_IGNORE_UNKNOWN_CA or 0. Returns the error code for a bad buffer or bit.
DWORD SetProcessSecurityFlags(const void* buffer, DWORD length);
bool IgnoreUnknownCa();

// The CA file named by ORVANE_CA_FILE now ("" when unset). Read on the thread that sends.
std::string ExtraCaFile();

// Verifies the server's certificate against the system's trust store and the policy's CA file,
// and presents the policy's client certificate. INTERNET_FLAG_IGNORE_CERT_CN_INVALID turns off the
// host-name check only; the date flag accepts expired and not-yet-valid certificates only.
// Returns false when libcurl refuses an option.
bool ConfigureTls(CURL* easy, DWORD request_flags, TlsPolicy& policy);

}  // namespace wininet
