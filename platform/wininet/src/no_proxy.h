// The no_proxy list: which hosts go direct although a proxy is configured.
#pragma once

#include <string_view>

namespace wininet {

// Whether `host` (a name, an IPv4 address, or an IPv6 address with or without brackets) is named
// by `list`, with curl's rules: "*" alone names every host; otherwise the entries are separated by
// commas or blanks. A name entry matches the host itself and its subdomains (a leading dot and a
// trailing dot, on the entry or the host, change nothing; case is ignored; "*.domain" is no
// pattern). An address entry matches an address host of its family: exactly, or by its first N
// bits when written "address/N" (N 0 counts as the whole address, N past the address's length
// never matches); an IPv6 entry may stand in brackets. A name entry never matches an address
// host, nor an address entry a name.
bool NoProxyNames(std::string_view list, std::string_view host);

}  // namespace wininet
