// --proto: the URL schemes transfers may use, redirects included.
#pragma once

#include <string>

namespace protocol {
inline constexpr unsigned Http = 1;
inline constexpr unsigned Https = 2;
inline constexpr unsigned All = Http | Https;
}  // namespace protocol

// Applies curl's list to the set of all: names ("http", "https", "all") left to right, each
// permitted, or with '-' denied, or with '=' the only one; names of other protocols change
// nothing here.
unsigned AllowedProtocols(const std::string& list);

// The protocol of an http or https URL (0 for another scheme).
unsigned ProtocolOf(const std::string& url);
