// Request-side text checks: control bytes, the caller's header block and the accept list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace wininet {

// True when the text holds a byte below 0x20 (tab included) or DEL.
bool HasControlByte(std::string_view text);

// Splits a header block (lines separated by CR LF; an empty line ends it) into its lines.
// nullopt when a line holds CR or LF on its own or another control byte (tab is allowed in a
// value), or has no "Name:" part: such a block would change the request's framing.
std::optional<std::vector<std::string>> ParseHeaderBlock(std::string_view block);

// True when a header line would frame the body differently from what is sent: a
// Transfer-Encoding line, or a Content-Length line whose value is not the body's size.
bool ContradictsBody(const std::vector<std::string>& lines, size_t body_size);

// The accept list (nullptr-terminated) joined with ", "; empty for nullptr or an empty list.
// nullopt when an entry holds a control byte.
std::optional<std::string> JoinAcceptTypes(const LPCSTR* types);

}  // namespace wininet
