// Shared pieces of the request tests: the loopback servers, URLs and an event log.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <fixtures/servers.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace orvane_test {

inline std::string HttpUrl(const std::string& host, int port, const std::string& path) {
  return "http://" + host + ":" + std::to_string(port) + path;
}

inline std::string NginxUrl(const std::string& path) {
  const auto& nginx = fixtures::StartNginx();
  return HttpUrl(nginx.host, nginx.http_port, path);
}

inline std::string HttpbinUrl(const std::string& path) {
  const auto& httpbin = fixtures::StartHttpbin();
  return HttpUrl(httpbin.host, httpbin.port, path);
}

inline std::string FaultUrl(const std::string& path) {
  const auto& fault = fixtures::StartFaultServer();
  return HttpUrl(fault.host, fault.port, path);
}

inline std::string BodyOf(const TOrvane& c) {
  return std::string(static_cast<const char*>(c.ResponseBody()->Memory()),
                     static_cast<size_t>(c.ResponseBody()->Size()));
}

// Whether httpbin's JSON echo holds "key": "value" (with or without the blank).
inline bool JsonHas(const std::string& json, const std::string& key, const std::string& value) {
  return json.find("\"" + key + "\":\"" + value + "\"") != std::string::npos ||
         json.find("\"" + key + "\": \"" + value + "\"") != std::string::npos;
}

// A component owned by a form on the test's thread, so events run on that thread in place.
class RequestTest : public ::testing::Test {
 protected:
  TForm form{nullptr};
  TOrvane* c = new TOrvane(&form);
};

}  // namespace orvane_test
