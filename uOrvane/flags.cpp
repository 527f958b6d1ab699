// The request-flag set and the library mask derived from it.
#include <array>

#include "uOrvane.h"

namespace {

// Indexed by the ordinal of TInternetFlag, so the order must follow the enumeration. A missing
// entry at the end would still compile as zero and add nothing to the mask.
constexpr std::array<DWORD, ifResynchronize + 1> FlagValues = {
    INTERNET_FLAG_CACHE_IF_NET_FAIL,
    INTERNET_FLAG_DONT_CACHE,
    INTERNET_FLAG_HYPERLINK,
    INTERNET_FLAG_IGNORE_CERT_CN_INVALID,
    INTERNET_FLAG_IGNORE_CERT_DATE_INVALID,
    INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP,
    INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS,
    INTERNET_FLAG_KEEP_CONNECTION,
    INTERNET_FLAG_NEED_FILE,
    INTERNET_FLAG_NO_AUTH,
    INTERNET_FLAG_NO_AUTO_REDIRECT,
    INTERNET_FLAG_NO_CACHE_WRITE,
    INTERNET_FLAG_NO_COOKIES,
    INTERNET_FLAG_NO_UI,
    INTERNET_FLAG_PRAGMA_NOCACHE,
    INTERNET_FLAG_RELOAD,
    INTERNET_FLAG_RESYNCHRONIZE,
};

}  // namespace

namespace orvane::unit {

DWORD InternetFlagValue(TInternetFlag flag) {
  // An ordinal beyond the table raises std::out_of_range.
  return FlagValues.at(flag);
}

}  // namespace orvane::unit

void TOrvane::SetInternetFlags(TInternetFlags Value) {
  FInternetFlags = Value;
  // Rebuilt from zero, so flags dropped from the set leave the mask too: {ifNoUi, ifReload} gives
  // INTERNET_FLAG_NO_UI | INTERNET_FLAG_RELOAD, an empty set 0.
  DWORD mask = 0;
  for (size_t ordinal = 0; ordinal < FlagValues.size(); ++ordinal) {
    if (FInternetFlags.Contains(static_cast<TInternetFlag>(ordinal))) mask |= FlagValues[ordinal];
  }
  FRequestFlags = mask;
}
