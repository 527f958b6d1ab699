#include "request_target.h"

namespace wininet {
namespace {

bool NeedsEscape(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return true;
  switch (byte) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string EncodeRequestTarget(std::string_view object_name) {
  std::string target;
  target.reserve(object_name.size() + 1);
  if (object_name.empty() || (object_name.front() != '/' && object_name.front() != '*')) {
    target += '/';
  }
  for (char c : object_name) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      AppendEscaped(target, byte);
    } else {
      target += c;
    }
  }
  return target;
}

std::string BuildUrl(bool secure, std::string_view host, unsigned port, std::string_view target) {
  std::string url = secure ? "https://" : "http://";
  const bool ipv6_literal = host.find(':') != std::string_view::npos && host.front() != '[';
  if (ipv6_literal) url += '[';
  url += host;
  if (ipv6_literal) url += ']';
  url += ':';
  url += std::to_string(port);
  url += target;
  return url;
}

}  // namespace wininet
