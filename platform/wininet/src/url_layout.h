// Where each part of a URL stands in its text, as written (nothing decoded or normalised).
#pragma once

#include <string_view>

namespace wininet {

struct UrlLayout {
  std::string_view scheme;
  bool has_authority = false;  // "//" follows the scheme
  std::string_view user;
  std::string_view password;
  std::string_view host;  // an IPv6 literal keeps its brackets
  std::string_view path;
  std::string_view extra;  // query and fragment with their leading "?" or "#"
};

// Splits text at its delimiters; the views point into text. Validity is checked elsewhere.
UrlLayout LocateUrlParts(std::string_view text);

}  // namespace wininet
