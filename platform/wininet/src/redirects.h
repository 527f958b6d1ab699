// The rules for following a redirect: which responses are followed, where they lead, with what
// method, and which scheme changes are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace wininet {

bool IsFollowedRedirect(int status_code);

// The method of the next hop: GET after a 303 (HEAD stays HEAD) and after a 301 or 302 that
// answered a POST; otherwise the method is kept.
std::string RedirectMethod(int status_code, std::string_view method);

struct RedirectTarget {
  std::string url;
  bool secure = false;
  std::string host;
  unsigned port = 0;
  std::string target;  // path and query, as sent
};

// Resolves a Location value against the current URL. error is set (and the result empty) when
// the target is no valid URL (ERROR_INTERNET_INVALID_URL), not http or https
// (ERROR_INTERNET_UNRECOGNIZED_SCHEME), or changes the scheme without the request's flag that
// allows it (ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR / ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR).
std::optional<RedirectTarget> ResolveRedirect(const std::string& current_url, bool current_secure,
                                              const std::string& location, DWORD request_flags,
                                              DWORD& error);

}  // namespace wininet
