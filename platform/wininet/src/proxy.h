// Which proxy a request goes through.
#pragma once

#include <string>
#include <string_view>

namespace wininet {

struct ProxyConfig {
  bool from_environment = false;  // INTERNET_OPEN_TYPE_PRECONFIG
  std::string proxy;              // INTERNET_OPEN_TYPE_PROXY: "http://host:port"
  // From the environment, read when the session opens.
  std::string http_proxy, https_proxy, all_proxy, no_proxy;
};

// Whether the user name and password of a proxy URL, decoded, hold no CR, LF or zero byte (libcurl
// decodes them and may put them into a header line as they stand).
bool HasSafeCredentials(std::string_view proxy_url);

// The configuration of INTERNET_OPEN_TYPE_PRECONFIG, read as curl reads it: http_proxy (never
// HTTP_PROXY, which a CGI program's environment may hold from a request header), https_proxy (or
// HTTPS_PROXY), all_proxy (ALL_PROXY) and no_proxy (NO_PROXY), the lower-case name first and an
// empty value counting as unset, as they stand now. Called on the thread that opens the session,
// so the engine thread never reads the environment.
ProxyConfig ProxyFromEnvironment();

// "host:port" or "scheme://host:port" as given to InternetOpenA, as a proxy URL.
std::string NormalizeProxy(std::string_view proxy);

// The proxy URL for a request to host, "" for a direct one: the one matcher of the layer (libcurl
// is told the result and never matches itself). From the environment: https_proxy for https,
// http_proxy for http, then all_proxy; the hosts no_proxy names go direct (NoProxyNames).
std::string ProxyFor(const ProxyConfig& config, bool secure, std::string_view host);

}  // namespace wininet
