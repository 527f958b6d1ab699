#include "redirects.h"

#include <cstdlib>

#include "curl_holders.h"
#include "wininet.h"

namespace wininet {
namespace {

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  CurlString owned(text);
  return std::string(owned.get());
}

DWORD SchemeChangeError(bool current_secure, bool next_secure, DWORD flags) {
  if (!current_secure && next_secure && (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) == 0) {
    return ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR;
  }
  if (current_secure && !next_secure && (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP) == 0) {
    return ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool IsFollowedRedirect(int status_code) {
  switch (status_code) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      return true;
    default:
      return false;
  }
}

// 303 turns every method but HEAD into GET, 301 and 302 only POST; other codes keep the method, so
// a PUT answered with 302 stays PUT.
std::string RedirectMethod(int status_code, std::string_view method) {
  if (status_code == 303 && method != "HEAD") return "GET";
  if ((status_code == 301 || status_code == 302) && method == "POST") return "GET";
  return std::string(method);
}

std::optional<RedirectTarget> ResolveRedirect(const std::string& current_url, bool current_secure,
                                              const std::string& location, DWORD request_flags,
                                              DWORD& error) {
  error = ERROR_INTERNET_INVALID_URL;
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, current_url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const CURLUcode resolved = curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                                          CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (resolved != CURLUE_OK) return std::nullopt;
  const auto scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  const auto host = UrlPart(url.get(), CURLUPART_HOST);
  const auto port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const auto text = UrlPart(url.get(), CURLUPART_URL);
  const auto path = UrlPart(url.get(), CURLUPART_PATH);
  const auto query = UrlPart(url.get(), CURLUPART_QUERY);
  if (!scheme || !text || !path) return std::nullopt;
  if (*scheme != "http" && *scheme != "https") {
    error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    return std::nullopt;
  }
  if (!host || !port) return std::nullopt;
  RedirectTarget target{*text, *scheme == "https", *host,
                        static_cast<unsigned>(std::strtoul(port->c_str(), nullptr, 10)),
                        query ? *path + "?" + *query : *path};
  error = SchemeChangeError(current_secure, target.secure, request_flags);
  if (error != ERROR_SUCCESS) return std::nullopt;
  return target;
}

}  // namespace wininet
