/*
 * Finds the filename parameter in a header value and reduces it to its last path segment:
 * attachment; filename="a/b.txt" gives b.txt.
 */
#include "remote_name.h"

#include <strings.h>

std::optional<std::string> DispositionFileName(const std::string& value) {
  size_t at = 0;
  for (; at < value.size(); ++at) {
    // Requiring a boundary before the match keeps xfilename= from being taken for the parameter.
    const bool starts = at == 0 || value[at - 1] == ';' || value[at - 1] == ' ';
    if (starts && strncasecmp(value.c_str() + at, "filename=", 9) == 0) break;
  }
  if (at >= value.size()) return std::nullopt;
  at += 9;
  std::string name;
  if (at < value.size() && value[at] == '"') {
    const size_t close = value.find('"', at + 1);
    // Without a closing quote, the rest of the value is the name.
    name = value.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
  } else {
    name = value.substr(at, value.find_first_of("; \t\r\n", at) - at);
  }
  const size_t folder = name.find_last_of("/\\");
  if (folder != std::string::npos) name.erase(0, folder + 1);
  if (name.empty()) return std::nullopt;
  return name;
}
