#include "url_handle.h"

#include <new>
#include <utility>

#include <wininet.h>

#include "url_layout.h"
#include "url_scheme.h"

namespace wininet {

CurlUrl::CurlUrl() : url_(curl_url()) {
  if (url_ == nullptr) throw std::bad_alloc();
}

CurlUrl::~CurlUrl() {
  curl_url_cleanup(url_);
}

// The source keeps a null handle, which curl_url_cleanup ignores, so the handle is freed once.
CurlUrl::CurlUrl(CurlUrl&& other) noexcept : url_(std::exchange(other.url_, nullptr)) {}

CurlUrl& CurlUrl::operator=(CurlUrl&& other) noexcept {
  if (this != &other) {
    curl_url_cleanup(url_);
    url_ = std::exchange(other.url_, nullptr);
  }
  return *this;
}

CURLUcode CurlUrl::Set(CURLUPart part, const char* value, unsigned int flags) {
  return curl_url_set(url_, part, value, flags);
}

// value changes only on CURLUE_OK; libcurl's own buffer is copied and freed here.
CURLUcode CurlUrl::Get(CURLUPart part, std::string& value, unsigned int flags) const {
  char* text = nullptr;
  const CURLUcode code = curl_url_get(url_, part, &text, flags);
  if (code == CURLUE_OK) value.assign(text);
  curl_free(text);
  return code;
}

namespace {

// 12006 for "host/path" or plain words, where nothing before a ':' could be a scheme.
DWORD UrlErrorFor(std::string_view text) {
  // In "host/path:1" the '/' at 4 stands before the ':' at 9, so the result is 12006; "1x:y" has
  // no such delimiter and gives 12005.
  const size_t colon = text.find(':');
  const size_t delimiter = text.find_first_of("/?#");
  const bool no_scheme_at_all =
      colon == std::string_view::npos || (delimiter != std::string_view::npos && delimiter < colon);
  return no_scheme_at_all ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : ERROR_INTERNET_INVALID_URL;
}

bool NeedsHost(INTERNET_SCHEME scheme) {
  return scheme == INTERNET_SCHEME_HTTP || scheme == INTERNET_SCHEME_HTTPS;
}

}  // namespace

bool HasScheme(std::string_view text) {
  return IsValidScheme(LocateUrlParts(text).scheme);
}

DWORD ParseUrlInto(CurlUrl& url, std::string_view text, unsigned int flags) {
  if (text.find('\0') != std::string_view::npos) return ERROR_INTERNET_INVALID_URL;
  const UrlLayout layout = LocateUrlParts(text);
  if (!IsValidScheme(layout.scheme)) return UrlErrorFor(text);
  if (url.Set(CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK)
    return UrlErrorFor(text);
  // libcurl reads "http:///p" as the host "p"; an http URL must name its host.
  if (NeedsHost(SchemeNumber(layout.scheme)) && layout.host.empty())
    return ERROR_INTERNET_INVALID_URL;
  // Port 0 names no port a request could go to (the connect functions read 0 as the default).
  std::string port;
  if (url.Get(CURLUPART_PORT, port) == CURLUE_OK && port == "0") return ERROR_INTERNET_INVALID_URL;
  return ERROR_SUCCESS;
}

}  // namespace wininet
