/*
 * Trims and compares header text in place: TrimBlanks returns a view into the caller's characters,
 * which must outlive it.
 */
#include "text.h"

#include <strings.h>

namespace wininet {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsHeaderNamed(std::string_view line, std::string_view name) {
  // The size test goes first to keep the index in range; "Name :" doesn't match "Name".
  return line.size() > name.size() && line[name.size()] == ':' &&
         EqualsIgnoringCase(line.substr(0, name.size()), name);
}

}  // namespace wininet
