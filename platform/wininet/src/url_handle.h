// A move-only owner of one libcurl URL handle, and the error code a failed parse reports.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include <windows.h>

namespace wininet {

class CurlUrl {
 public:
  CurlUrl();  // throws std::bad_alloc when libcurl cannot allocate the handle
  ~CurlUrl();
  CurlUrl(CurlUrl&& other) noexcept;
  CurlUrl& operator=(CurlUrl&& other) noexcept;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;

  // Sets one part; a nullptr value clears it. text must not hold a zero byte.
  CURLUcode Set(CURLUPart part, const char* value, unsigned int flags);
  // The part's text, or the libcurl code that says why there is none.
  CURLUcode Get(CURLUPart part, std::string& value, unsigned int flags = 0) const;

 private:
  CURLU* url_;
};

// Parses an absolute URL into url with libcurl's flags plus the layer's own checks (a valid
// scheme name, a host for http and https, no port 0, no zero byte). ERROR_SUCCESS, or 12006 when
// the text does not begin with a scheme at all and 12005 for every other malformed URL.
DWORD ParseUrlInto(CurlUrl& url, std::string_view text, unsigned int flags);

// Whether text begins with a scheme, so that it is an absolute URL rather than a reference.
bool HasScheme(std::string_view text);

}  // namespace wininet
