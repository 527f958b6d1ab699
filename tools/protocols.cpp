/*
 * Turns a comma-separated list of scheme names into a bit mask, and a URL's prefix into one of the
 * same bits, so that a caller can test one against the other.
 */
#include "protocols.h"

#include <strings.h>

namespace {

unsigned Named(const std::string& name) {
  if (strcasecmp(name.c_str(), "all") == 0) return protocol::All;
  if (strcasecmp(name.c_str(), "http") == 0) return protocol::Http;
  if (strcasecmp(name.c_str(), "https") == 0) return protocol::Https;
  return 0;
}

}  // namespace

unsigned AllowedProtocols(const std::string& list) {
  unsigned allowed = protocol::All;
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string token = list.substr(start, end - start);
    start = end + 1;
    char mode = '+';
    while (!token.empty() && (token[0] == '+' || token[0] == '-' || token[0] == '=')) {
      mode = token[0];
      token.erase(0, 1);
    }
    // An unknown or empty name is 0: =ftp empties the set, while +ftp and -ftp leave it as it is.
    // For -all,https the mask goes 3, 0, 2.
    const unsigned named = Named(token);
    if (mode == '=') {
      allowed = named;
    } else if (mode == '-') {
      allowed &= ~named;
    } else {
      allowed |= named;
    }
  }
  return allowed;
}

unsigned ProtocolOf(const std::string& url) {
  if (strncasecmp(url.c_str(), "https://", 8) == 0) return protocol::Https;
  if (strncasecmp(url.c_str(), "http://", 7) == 0) return protocol::Http;
  return 0;
}
