// Scheme names: their validity, their number and their default port.
#pragma once

#include <string_view>

#include <wininet.h>

namespace wininet {

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), as a URL's first component must be.
bool IsValidScheme(std::string_view scheme);

// The scheme's INTERNET_SCHEME_* number (case-insensitive), INTERNET_SCHEME_UNKNOWN for others.
INTERNET_SCHEME SchemeNumber(std::string_view scheme);

// The port a URL of this scheme uses when it names none; 0 when the scheme has none.
INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme);

}  // namespace wininet
