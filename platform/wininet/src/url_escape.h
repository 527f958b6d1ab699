// Percent-escapes: decoding for cracked parts, encoding for combined URLs.
#pragma once

#include <string>
#include <string_view>

namespace wininet {

// Every valid %XX sequence replaced by its byte; a '%' without two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// Bytes that may not stand in a URL unescaped (space, controls, bytes >= 0x80, and
// " < > \ ^ ` { | }) written as %XX; existing escapes stay as they are.
std::string EncodeUnsafeBytes(std::string_view text);

// libcurl re-encodes spaces and bytes >= 0x80 when it resolves a relative reference. To keep a
// text byte for byte, it is shielded first: every '%' becomes %25 and every such byte %XX (a
// space %20), so libcurl sees nothing to change; UnshieldBytes undoes exactly that, except that
// spaces stay %20 when keep_spaces_encoded is set.
std::string ShieldBytes(std::string_view text);
std::string UnshieldBytes(std::string_view text, bool keep_spaces_encoded);

}  // namespace wininet
