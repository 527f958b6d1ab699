// Which proxy a request goes through.
#pragma once

#include <string>
#include <string_view>

namespace wininet {

struct ProxyConfig {
  bool from_environment = false;  // INTERNET_OPEN_TYPE_PRECONFIG
  std::string proxy;              // INTERNET_OPEN_TYPE_PROXY: "http://host:port"
};

// "host:port" or "scheme://host:port" as given to InternetOpenA, as a proxy URL.
std::string NormalizeProxy(std::string_view proxy);

// The proxy URL for a request to host, "" for a direct one. From the environment: https_proxy
// (or HTTPS_PROXY) for https, http_proxy for http, then all_proxy (ALL_PROXY); no_proxy
// (NO_PROXY) lists hosts and domains that go direct, "*" all of them.
std::string ProxyFor(const ProxyConfig& config, bool secure, std::string_view host);

}  // namespace wininet
