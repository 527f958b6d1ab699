#include "proxy.h"

#include <cstdlib>

#include "no_proxy.h"
#include "options.h"
#include "text.h"
#include "url_escape.h"
#include "url_layout.h"

namespace wininet {
namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string_view FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string_view value = Environment(name);
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace

std::string NormalizeProxy(std::string_view proxy) {
  proxy = TrimBlanks(proxy);
  if (proxy.empty()) return {};
  if (proxy.find("://") != std::string_view::npos) return std::string(proxy);
  return "http://" + std::string(proxy);
}

bool HasSafeCredentials(std::string_view proxy_url) {
  const UrlLayout layout = LocateUrlParts(proxy_url);
  return IsSafeCredential(PercentDecode(layout.user)) &&
         IsSafeCredential(PercentDecode(layout.password));
}

ProxyConfig ProxyFromEnvironment() {
  ProxyConfig config;
  config.from_environment = true;
  // Only the lower-case name is read here: CGI servers put a request's Proxy header into
  // HTTP_PROXY.
  config.http_proxy = Environment("http_proxy");
  config.https_proxy = FirstSet({"https_proxy", "HTTPS_PROXY"});
  config.all_proxy = FirstSet({"all_proxy", "ALL_PROXY"});
  config.no_proxy = FirstSet({"no_proxy", "NO_PROXY"});
  return config;
}

std::string ProxyFor(const ProxyConfig& config, bool secure, std::string_view host) {
  if (!config.from_environment) return config.proxy;
  std::string_view proxy = secure ? config.https_proxy : config.http_proxy;
  if (proxy.empty()) proxy = config.all_proxy;
  if (proxy.empty() || NoProxyNames(config.no_proxy, host)) return {};
  return NormalizeProxy(proxy);
}

}  // namespace wininet
