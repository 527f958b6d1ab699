// InternetCombineUrlA: RFC 3986 resolution by libcurl, with the layer's control of escapes.
#include <cstring>

#include <new>
#include <string>
#include <string_view>

#include <wininet.h>

#include "failure.h"
#include "url_escape.h"
#include "url_handle.h"

namespace wininet {
namespace {

constexpr unsigned int kResolveFlags = CURLU_NON_SUPPORT_SCHEME;

// How the caller's bytes are treated: by default unsafe bytes are escaped; otherwise the texts
// are kept byte for byte, spaces aside under ICU_ENCODE_SPACES_ONLY.
class EscapePolicy {
 public:
  explicit EscapePolicy(DWORD flags)
      : keep_bytes_((flags & (ICU_ENCODE_SPACES_ONLY | ICU_NO_ENCODE)) != 0),
        encode_spaces_((flags & ICU_NO_ENCODE) == 0) {}

  std::string Prepare(std::string_view text) const {
    return keep_bytes_ ? ShieldBytes(text) : EncodeUnsafeBytes(text);
  }
  std::string Finish(std::string_view url) const {
    return keep_bytes_ ? UnshieldBytes(url, encode_spaces_) : std::string(url);
  }

 private:
  bool keep_bytes_;
  bool encode_spaces_;
};

// Resolves the prepared reference against the prepared base into url.
DWORD Resolve(const std::string& base, const std::string& reference, CurlUrl& url) {
  if (HasScheme(reference)) return ParseUrlInto(url, reference, kResolveFlags);
  if (const DWORD error = ParseUrlInto(url, base, kResolveFlags); error != ERROR_SUCCESS)
    return error;
  // The base's fragment never carries over, and libcurl would keep it for a "?query" reference.
  url.Set(CURLUPART_FRAGMENT, nullptr, 0);
  if (reference.empty()) return ERROR_SUCCESS;
  // libcurl drops the base's last segment for a "#fragment" reference; set the fragment itself.
  const CURLUcode code = reference.starts_with('#')
                             ? url.Set(CURLUPART_FRAGMENT, reference.c_str() + 1, 0)
                             : url.Set(CURLUPART_URL, reference.c_str(), kResolveFlags);
  return code == CURLUE_OK ? ERROR_SUCCESS : ERROR_INTERNET_INVALID_URL;
}

DWORD Combine(std::string_view base, std::string_view reference, DWORD flags,
              std::string& combined) {
  const EscapePolicy policy(flags);
  CurlUrl url;
  const DWORD error = Resolve(policy.Prepare(base), policy.Prepare(reference), url);
  if (error != ERROR_SUCCESS) return error;
  std::string resolved;
  if (url.Get(CURLUPART_URL, resolved) != CURLUE_OK) return ERROR_INTERNET_INVALID_URL;
  combined = policy.Finish(resolved);
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace wininet

namespace orvane::inet {

BOOL InternetCombineUrlA(LPCSTR lpszBaseUrl, LPCSTR lpszRelativeUrl, LPSTR lpszBuffer,
                         LPDWORD lpdwBufferLength, DWORD dwFlags) {
  using namespace wininet;
  if (lpszBaseUrl == nullptr || lpszRelativeUrl == nullptr || lpdwBufferLength == nullptr)
    return Failure(ERROR_INVALID_PARAMETER);
  try {
    std::string combined;
    if (const DWORD error = Combine(lpszBaseUrl, lpszRelativeUrl, dwFlags, combined);
        error != ERROR_SUCCESS)
      return Failure(error);
    if (lpszBuffer == nullptr || combined.size() + 1 > *lpdwBufferLength) {
      *lpdwBufferLength = static_cast<DWORD>(combined.size() + 1);
      return Failure(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpszBuffer, combined.c_str(), combined.size() + 1);
    *lpdwBufferLength = static_cast<DWORD>(combined.size());
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Failure(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace orvane::inet
