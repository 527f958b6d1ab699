// Reading an authentication challenge (a WWW-Authenticate or Proxy-Authenticate value).
#pragma once

#include <string>
#include <string_view>

namespace wininet {

// The value of the challenge's realm parameter, unquoted; "" when it has none.
// 'Basic realm="a \"b\""' gives 'a "b"'; 'Digest qop=auth, realm=x' gives "x".
std::string RealmOf(std::string_view challenge);

// The value of the challenge's parameter `name` (lower case; matched ignoring case), unquoted;
// "" when it has none. A parameter given twice has its last value.
std::string ParameterOf(std::string_view challenge, std::string_view name);

// The challenge's scheme in lower case: "basic" for 'Basic realm="x"'.
std::string SchemeOf(std::string_view challenge);

}  // namespace wininet
