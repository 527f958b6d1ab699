// Small text helpers of the internet layer: header names and values compare and trim as HTTP
// has them.
#pragma once

#include <string_view>

namespace wininet {

// Without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);
// Equal but for the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// A header line "Name: value" whose name is `name`, compared ignoring case.
bool IsHeaderNamed(std::string_view line, std::string_view name);

}  // namespace wininet
