// The component's URL setters in any order with any values. A setter that raises never changes
// URL; the host name, path and extra-info setters leave every part as it was too (the split and
// the port and SSL setters may keep what they stored before the failure).
//
// Input: a sequence of steps, each one byte naming the setter, one byte of length and that many
// bytes of value (the port and SSL setters read their value from those bytes).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

#include <uOrvane/uOrvane.h>

namespace {

using UrlState = std::tuple<std::string, std::string, int32_t, bool, std::string, std::string,
                            std::string, std::string>;

UrlState StateOf(const TOrvane& c) {
  return {c.URL(),     c.HostName(),  c.Port(),     c.SSL(),
          c.URLPath(), c.ExtraInfo(), c.UserName(), c.Password()};
}

int32_t PortFrom(const std::string& value) {
  int32_t port = 0;
  for (unsigned char byte : value.substr(0, 3)) port = port * 256 + byte;
  return port - 0x8000;  // negative, zero and past 65535 too
}

void Apply(TOrvane& c, uint8_t setter, const std::string& value) {
  switch (setter % 6) {
    case 0:
      c.SetURL(value);
      break;
    case 1:
      c.SetHostName(value);
      break;
    case 2:
      c.SetURLPath(value);
      break;
    case 3:
      c.SetExtraInfo(value);
      break;
    case 4:
      c.SetPort(PortFrom(value));
      break;
    case 5:
      c.SetSSL(!value.empty() && (value[0] & 1));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TOrvane c(nullptr);
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t setter = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string value(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    const UrlState before = StateOf(c);
    try {
      Apply(c, setter, value);
    } catch (const Exception&) {
      const UrlState after = StateOf(c);
      const bool restoresAll = setter % 6 >= 1 && setter % 6 <= 3;
      if (std::get<0>(after) != std::get<0>(before) || (restoresAll && after != before))
        std::abort();
    }
  }
  return 0;
}
