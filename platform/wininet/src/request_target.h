// The request target and URL a request is sent to.
#pragma once

#include <string>
#include <string_view>

namespace wininet {

// Percent-encodes the bytes a request target may not hold (space, bytes >= 0x80, '"', '<', '>',
// '\\', '^', '`', '{', '|', '}'); existing %XX escapes are kept. A target that does not start
// with '/' gets one, and an empty one is "/".
std::string EncodeRequestTarget(std::string_view object_name);

// "http://host:port/target" or "https://..."; an IPv6 literal host is bracketed.
std::string BuildUrl(bool secure, std::string_view host, unsigned port, std::string_view target);

}  // namespace wininet
