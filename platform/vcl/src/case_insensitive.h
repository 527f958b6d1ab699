// Comparison of names without regard to ASCII case, as the framework compares identifiers.
#pragma once

#include <string>
#include <string_view>

namespace vcl_detail {

bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);

}  // namespace vcl_detail
