// Checks on the raw header lines of responses, which libcurl hands over as they come: what it
// would accept although the framing or the lines are invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <wininet.h>

namespace wininet {

// A response's status and header lines together, CR LF included; libcurl refuses a single line
// over this size itself (as out of memory).
inline constexpr size_t kMaxResponseHeaderBytes = 100 * 1024;

// The header lines of the responses of one transfer (intermediate, redirects, the final one).
class ResponseFraming {
 public:
  // ERROR_SUCCESS, or the code that ends the request for this line: 12152
  // (ERROR_HTTP_INVALID_SERVER_RESPONSE) for a CR not ending the line, a zero byte, or a
  // Content-Length that does not parse, overflows 63 bits or differs from an earlier one of the
  // same response; 122 (ERROR_INSUFFICIENT_BUFFER) once the response's header lines exceed
  // kMaxResponseHeaderBytes. A status line starts a new response.
  DWORD Check(std::string_view raw_line);

 private:
  size_t bytes_ = 0;                        // of the current response
  std::optional<uint64_t> content_length_;  // of the current response, once given
};

// The value of a Content-Length line: one decimal number, or a list of equal ones separated by
// commas. nullopt when it does not parse, overflows 63 bits or lists different numbers.
std::optional<uint64_t> ParseContentLength(std::string_view value);

}  // namespace wininet
