/*
 * Joins text into the request target and the absolute URL, without checking host or port.
 */
#include "request_target.h"

#include "url_escape.h"

namespace wininet {

// A leading '*' also counts as rooted, so "*" stays as it is.
std::string EncodeRequestTarget(std::string_view object_name) {
  const bool rooted =
      !object_name.empty() && (object_name.front() == '/' || object_name.front() == '*');
  return (rooted ? "" : "/") + EncodeUnsafeBytes(object_name);
}

std::string BuildUrl(bool secure, std::string_view host, unsigned port, std::string_view target) {
  std::string url = secure ? "https://" : "http://";
  const bool ipv6_literal = host.find(':') != std::string_view::npos && host.front() != '[';
  if (ipv6_literal) url += '[';
  url += host;
  if (ipv6_literal) url += ']';
  url += ':';
  url += std::to_string(port);
  url += target;
  return url;
}

}  // namespace wininet
