/*
 * Checks the spelling of scheme names and maps them to numbers and default ports through one
 * constant table. Validity does not depend on the table: a well-formed name it lacks is valid but
 * gets INTERNET_SCHEME_UNKNOWN, and from that port 0.
 */
#include "url_scheme.h"

#include <array>
#include <cctype>

#include "text.h"

namespace wininet {
namespace {

struct KnownScheme {
  std::string_view name;
  INTERNET_SCHEME number;
  INTERNET_PORT default_port;
};

constexpr std::array<KnownScheme, 7> kKnownSchemes{{
    {"ftp", INTERNET_SCHEME_FTP, 21},
    {"gopher", INTERNET_SCHEME_GOPHER, 70},
    {"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"file", INTERNET_SCHEME_FILE, 0},
    {"news", INTERNET_SCHEME_NEWS, 119},
    {"mailto", INTERNET_SCHEME_MAILTO, 0},
}};

}  // namespace

bool IsValidScheme(std::string_view scheme) {
  // The casts matter: passing a negative char to the <cctype> functions is undefined, and bytes
  // from 0x80 up are negative where char is signed.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  for (const char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

INTERNET_SCHEME SchemeNumber(std::string_view scheme) {
  for (const KnownScheme& known : kKnownSchemes) {
    if (EqualsIgnoringCase(known.name, scheme)) return known.number;
  }
  return INTERNET_SCHEME_UNKNOWN;
}

INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme) {
  for (const KnownScheme& known : kKnownSchemes) {
    if (known.number == scheme) return known.default_port;
  }
  return 0;
}

}  // namespace wininet
