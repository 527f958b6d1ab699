/*
 * Parses header lines one at a time into a Response and looks values up in it. Each status line
 * resets the whole object, so after an interim response or a redirect only the latest header block
 * remains.
 */
#include "response.h"

#include <strings.h>

#include <charconv>

namespace wininet {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool ParseStatusLine(Response& response, std::string_view line) {
  response = Response{};
  response.status_line = std::string(line);
  const size_t code_start = line.find(' ');
  if (code_start == std::string_view::npos) return false;
  std::string_view rest = line.substr(code_start + 1);
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), response.status_code);
  // The code must take up exactly three characters: "HTTP/2 200" parses with an empty text, while
  // "2000" is refused.
  if (error != std::errc() || end - rest.data() != 3) return false;
  rest.remove_prefix(3);
  response.status_text = std::string(Trim(rest));
  return true;
}

}  // namespace

// The index counts down on matching lines only, so 1 finds the second Set-Cookie. The returned
// view points into the stored line and is valid only while that line is unchanged.
std::optional<std::string_view> Response::Header(std::string_view name, size_t index) const {
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon != name.size() || strncasecmp(line.data(), name.data(), name.size()) != 0) continue;
    if (index-- == 0) return Trim(std::string_view(line).substr(colon + 1));
  }
  return std::nullopt;
}

bool AddResponseLine(Response& response, std::string_view raw_line) {
  if (raw_line.starts_with("HTTP/")) return ParseStatusLine(response, Trim(raw_line));
  const std::string_view line = Trim(raw_line);
  if (line.empty()) {
    response.complete = true;
  } else if ((raw_line.front() == ' ' || raw_line.front() == '\t') && !response.lines.empty()) {
    // A folded line continues the previous header, joined by one space.
    response.lines.back() += ' ';
    response.lines.back() += line;
  } else {
    response.lines.emplace_back(line);
  }
  return true;
}

}  // namespace wininet
