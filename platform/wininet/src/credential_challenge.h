// Reading an authentication challenge (a WWW-Authenticate or Proxy-Authenticate value).
#pragma once

#include <string>
#include <string_view>

namespace wininet {

// The value of the challenge's realm parameter, unquoted; "" when it has none.
// 'Basic realm="a \"b\""' gives 'a "b"'; 'Digest qop=auth, realm=x' gives "x".
std::string RealmOf(std::string_view challenge);

}  // namespace wininet
