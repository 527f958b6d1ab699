// Everything the engine needs to run one send of a request, copied at HttpSendRequestA.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "proxy.h"
#include "tls.h"

namespace wininet {

struct Credentials {
  std::string user;
  std::string password;
  bool Empty() const { return user.empty() && password.empty(); }
};

struct TransferPlan {
  uint64_t session_id = 0;
  std::string method;
  bool secure = false;
  std::string host;
  unsigned port = 0;
  std::string target;  // already percent-encoded
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value", the caller's and the layer's own
  std::string body;
  Credentials server;
  Credentials proxy;
  // The challenges of the request's latest 401 and 407: the credentials answer them at once.
  std::vector<std::string> server_challenges;
  std::vector<std::string> proxy_challenges;
  ProxyConfig proxy_config;
  ClientCertificate client_certificate;
  std::string extra_ca_file;       // ORVANE_CA_FILE when the request was sent
  bool ignore_unknown_ca = false;  // the process's SECURITY_FLAG_IGNORE_UNKNOWN_CA then
  bool decode = false;             // the process's INTERNET_OPTION_HTTP_DECODING then
  DWORD flags = 0;
  DWORD connect_timeout_ms = 0;
  DWORD send_timeout_ms = 0;
  DWORD receive_timeout_ms = 0;
  // The end of the request's whole time (INTERNET_OPTION_TOTAL_TIMEOUT), the same for every send
  // of the request; max when it has none.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

}  // namespace wininet
