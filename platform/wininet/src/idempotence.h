// Whether a request may go out a second time after its connection died under it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wininet {

// Idempotent by its method (GET, HEAD, OPTIONS, TRACE, PUT, DELETE; case matters), or marked so
// by the caller with an Idempotency-Key or X-Idempotency-Key line.
bool IsIdempotent(std::string_view method, const std::vector<std::string>& header_lines);

}  // namespace wininet
