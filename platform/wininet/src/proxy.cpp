#include "proxy.h"

#include <strings.h>

#include <cstdlib>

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

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

bool MatchesNoProxyEntry(std::string_view host, std::string_view entry) {
  if (entry == "*") return true;
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (host.size() == entry.size()) return strncasecmp(host.data(), entry.data(), host.size()) == 0;
  return EndsWithNoCase(host, entry) && host[host.size() - entry.size() - 1] == '.';
}

bool GoesDirect(std::string_view list, std::string_view host) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (MatchesNoProxyEntry(host, TrimBlanks(list.substr(0, comma)))) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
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
  if (proxy.empty() || GoesDirect(config.no_proxy, host)) return {};
  return NormalizeProxy(proxy);
}

}  // namespace wininet
