// InternetCrackUrlA: libcurl parses and validates; the parts are copied out or located in the
// caller's own text.
#include <cstring>

#include <new>
#include <string>
#include <string_view>

#include <wininet.h>

#include "failure.h"
#include "url_escape.h"
#include "url_handle.h"
#include "url_layout.h"
#include "url_scheme.h"

namespace wininet {
namespace {

// Without CURLU_PATH_AS_IS libcurl would remove dot segments, turning "/a/../b" into "/b", and the
// copied path would differ from the one located in the caller's text.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

// Holds each part twice: as views in layout, usable only while the caller's text lives, and as
// strings of its own taken from libcurl.
struct CrackedUrl {
  UrlLayout layout;  // the parts as they stand in the caller's text
  std::string scheme, user, password, host, path, extra;
  INTERNET_SCHEME number = INTERNET_SCHEME_UNKNOWN;
  INTERNET_PORT port = 0;
};

std::string PartOrEmpty(const CurlUrl& url, CURLUPart part) {
  std::string value;
  return url.Get(part, value) == CURLUE_OK ? value : std::string();
}

std::string ExtraInfoOf(const CurlUrl& url) {
  std::string extra;
  std::string value;
  if (url.Get(CURLUPART_QUERY, value) == CURLUE_OK) extra += "?" + value;
  if (url.Get(CURLUPART_FRAGMENT, value) == CURLUE_OK) extra += "#" + value;
  return extra;
}

INTERNET_PORT PortOf(const CurlUrl& url, INTERNET_SCHEME scheme) {
  std::string port;
  if (url.Get(CURLUPART_PORT, port) != CURLUE_OK) return DefaultPort(scheme);
  return static_cast<INTERNET_PORT>(std::stoul(port));  // libcurl refuses ports past 65535
}

// ERROR_SUCCESS with the parts filled in, or the code for the malformed URL.
DWORD Crack(std::string_view text, CrackedUrl& cracked) {
  CurlUrl url;
  if (const DWORD error = ParseUrlInto(url, text, kParseFlags); error != ERROR_SUCCESS)
    return error;
  cracked.layout = LocateUrlParts(text);
  cracked.number = SchemeNumber(cracked.layout.scheme);
  cracked.port = PortOf(url, cracked.number);
  cracked.scheme = PartOrEmpty(url, CURLUPART_SCHEME);
  cracked.user = PartOrEmpty(url, CURLUPART_USER);
  cracked.password = PartOrEmpty(url, CURLUPART_PASSWORD);
  cracked.host = PartOrEmpty(url, CURLUPART_HOST);
  cracked.path = PartOrEmpty(url, CURLUPART_PATH);
  cracked.extra = ExtraInfoOf(url);
  return ERROR_SUCCESS;
}

// Stores one part as the caller asked for it: copied into its buffer (decoded when asked),
// pointed at in its text, or not at all. False when the copy does not fit.
bool StorePart(const std::string& copy, std::string_view as_written, bool decode, LPSTR& buffer,
               DWORD& length) {
  if (buffer == nullptr) {
    // A null buffer with a nonzero length asks for a pointer into the caller's URL. That part is
    // neither decoded nor zero-terminated, so only length marks its end. With a zero length both
    // fields stay untouched.
    if (length != 0) {
      buffer = const_cast<LPSTR>(as_written.data());
      length = static_cast<DWORD>(as_written.size());
    }
    return true;
  }
  const std::string value = decode ? PercentDecode(copy) : copy;
  // On entry length is the buffer's size with room for the terminating zero. For "example", 7 is
  // too small: length becomes 8 and nothing is copied. With 8 the copy fits and length becomes 7,
  // the terminator no longer counted.
  if (value.size() + 1 > length) {
    length = static_cast<DWORD>(value.size() + 1);
    return false;
  }
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  length = static_cast<DWORD>(value.size());
  return true;
}

bool StoreParts(const CrackedUrl& cracked, bool decode, URL_COMPONENTSA& parts) {
  const UrlLayout& text = cracked.layout;
  // The &= below does not short-circuit, so one part that does not fit leaves the others still
  // stored, and a single call reports every size needed. The scheme is not decoded, as a valid one
  // holds no '%'.
  bool all_fit =
      StorePart(cracked.scheme, text.scheme, false, parts.lpszScheme, parts.dwSchemeLength);
  all_fit &= StorePart(cracked.host, text.host, decode, parts.lpszHostName, parts.dwHostNameLength);
  all_fit &= StorePart(cracked.user, text.user, decode, parts.lpszUserName, parts.dwUserNameLength);
  all_fit &= StorePart(cracked.password, text.password, decode, parts.lpszPassword,
                       parts.dwPasswordLength);
  all_fit &= StorePart(cracked.path, text.path, decode, parts.lpszUrlPath, parts.dwUrlPathLength);
  all_fit &=
      StorePart(cracked.extra, text.extra, decode, parts.lpszExtraInfo, parts.dwExtraInfoLength);
  parts.nScheme = cracked.number;
  parts.nPort = cracked.port;
  return all_fit;
}

}  // namespace
}  // namespace wininet

namespace orvane::inet {

BOOL InternetCrackUrlA(LPCSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                       LPURL_COMPONENTSA lpUrlComponents) {
  using namespace wininet;
  if (lpszUrl == nullptr || lpUrlComponents == nullptr ||
      lpUrlComponents->dwStructSize != sizeof(URL_COMPONENTSA))
    return Failure(ERROR_INVALID_PARAMETER);
  // A zero length means the text is zero-terminated; otherwise exactly that many bytes are read.
  const std::string_view text(lpszUrl, dwUrlLength == 0 ? std::strlen(lpszUrl) : dwUrlLength);
  try {
    CrackedUrl cracked;
    // Cracking finishes before anything is stored, so a malformed URL leaves the caller's
    // components unchanged.
    if (const DWORD error = Crack(text, cracked); error != ERROR_SUCCESS) return Failure(error);
    const bool decode = (dwFlags & (ICU_ESCAPE | ICU_DECODE)) != 0;
    if (!StoreParts(cracked, decode, *lpUrlComponents)) return Failure(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Failure(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace orvane::inet
