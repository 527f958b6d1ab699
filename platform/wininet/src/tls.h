// Certificate checks of https requests.
#pragma once

#include <curl/curl.h>

#include <string>

#include <windows.h>

namespace wininet {

// How one transfer checks certificates; it must outlive the transfer's handshakes.
struct TlsPolicy {
  std::string extra_ca_file;       // trusted besides the system's store; "" for none
  bool ignore_date = false;        // INTERNET_FLAG_IGNORE_CERT_DATE_INVALID
  bool ignore_unknown_ca = false;  // SECURITY_FLAG_IGNORE_UNKNOWN_CA of the process
};

// The process's security flags (INTERNET_OPTION_SECURITY_FLAGS on no handle): a DWORD holding
// SECURITY_FLAG_IGNORE_UNKNOWN_CA or 0. Returns the error code for a bad buffer or bit.
DWORD SetProcessSecurityFlags(const void* buffer, DWORD length);
bool IgnoreUnknownCa();

// The CA file named by ORVANE_CA_FILE now ("" when unset). Read on the thread that sends.
std::string ExtraCaFile();

// Verifies the server's certificate against the system's trust store and the policy's CA file.
// INTERNET_FLAG_IGNORE_CERT_CN_INVALID turns off the host-name check only; the date flag accepts
// expired and not-yet-valid certificates only. Returns false when libcurl refuses an option.
bool ConfigureTls(CURL* easy, DWORD request_flags, const TlsPolicy& policy);

}  // namespace wininet
