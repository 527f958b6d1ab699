/*
 * Cuts a URL's text into views without copying, so the text must outlive the layout.
 * LocateUrlParts takes the scheme up to the first ':', sends what follows "//" through
 * LocateAuthorityParts and HostOf, and divides the remainder into path and extra. Text without a
 * ':' yields absent parts throughout, even if it holds a path.
 */
#include "url_layout.h"

#include <utility>

namespace wininet {
namespace {

// Splits "text" at the first of the delimiters: the part before, and the rest starting with it.
std::pair<std::string_view, std::string_view> SplitBefore(std::string_view text,
                                                          std::string_view delimiters) {
  const size_t at = text.find_first_of(delimiters);
  if (at == std::string_view::npos) return {text, text.substr(text.size())};
  return {text.substr(0, at), text.substr(at)};
}

std::string_view HostOf(std::string_view host_and_port) {
  // An IPv6 literal has colons of its own, so the cut is at the bracket: "[::1]:80" gives "[::1]".
  if (host_and_port.starts_with('[')) {
    const size_t close = host_and_port.find(']');
    return close == std::string_view::npos ? host_and_port : host_and_port.substr(0, close + 1);
  }
  return host_and_port.substr(0, host_and_port.find(':'));
}

void LocateAuthorityParts(std::string_view authority, UrlLayout& layout) {
  // The last '@' divides: "a@b:c@h:1" gives user "a@b", password "c" and host "h".
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    const size_t colon = user_info.find(':');
    // Without a ':' the count is npos, and substr then takes the whole user information.
    layout.user = user_info.substr(0, colon);
    if (colon != std::string_view::npos) layout.password = user_info.substr(colon + 1);
    authority.remove_prefix(at + 1);
  }
  layout.host = HostOf(authority);
}

}  // namespace

UrlLayout LocateUrlParts(std::string_view text) {
  // Absent parts are empty views at the end of the text, so every view points into it.
  const std::string_view end = text.substr(text.size());
  UrlLayout layout{end, false, end, end, end, end, end};
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return layout;
  layout.scheme = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  if (rest.starts_with("//")) {
    layout.has_authority = true;
    const auto [authority, after_authority] = SplitBefore(rest.substr(2), "/?#");
    LocateAuthorityParts(authority, layout);
    rest = after_authority;
  }
  const auto [path, extra] = SplitBefore(rest, "?#");
  layout.path = path;
  layout.extra = extra;
  return layout;
}

}  // namespace wininet
