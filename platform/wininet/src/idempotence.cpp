#include "idempotence.h"

#include <algorithm>
#include <array>

#include "text.h"

namespace wininet {

bool IsIdempotent(std::string_view method, const std::vector<std::string>& header_lines) {
  constexpr std::array<std::string_view, 6> kIdempotentMethods = {"GET",   "HEAD", "OPTIONS",
                                                                  "TRACE", "PUT",  "DELETE"};
  if (std::find(kIdempotentMethods.begin(), kIdempotentMethods.end(), method) !=
      kIdempotentMethods.end()) {
    return true;
  }
  return std::any_of(header_lines.begin(), header_lines.end(), [](const std::string& line) {
    return IsHeaderNamed(line, "Idempotency-Key") || IsHeaderNamed(line, "X-Idempotency-Key");
  });
}

}  // namespace wininet
