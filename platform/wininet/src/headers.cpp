#include "headers.h"

#include <charconv>

#include "text.h"

namespace wininet {
namespace {

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool IsValidHeaderLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // A tab is the one control byte allowed, and only after the colon. A space before the colon
    // fails too, so "Host : a" is rejected.
    const bool tab_in_value = byte == '\t' && i > colon;
    if (IsControl(byte) && !tab_in_value) return false;
    if (i < colon && (byte == ' ' || byte == '\t')) return false;
  }
  return true;
}

}  // namespace

bool ContradictsBody(const std::vector<std::string>& lines, size_t body_size) {
  for (const std::string& line : lines) {
    if (IsHeaderNamed(line, "Transfer-Encoding")) return true;
    if (!IsHeaderNamed(line, "Content-Length")) continue;
    const std::string_view value =
        TrimBlanks(std::string_view(line).substr(sizeof("Content-Length:") - 1));
    size_t length = 0;
    const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (fault != std::errc() || end != value.data() + value.size() || length != body_size) {
      return true;
    }
  }
  return false;
}

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> ParseHeaderBlock(std::string_view block) {
  std::vector<std::string> lines;
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    // Without a further CRLF, end is npos and substr takes the rest, so the last line needs no
    // terminator. A lone CR or LF stays in the line and fails validation.
    const std::string_view line = block.substr(0, end);
    if (line.empty()) break;
    if (!IsValidHeaderLine(line)) return std::nullopt;
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
  return lines;
}

// A null array gives an empty string, while nullopt means a type held a control byte.
std::optional<std::string> JoinAcceptTypes(const LPCSTR* types) {
  std::string joined;
  for (; types != nullptr && *types != nullptr; ++types) {
    const std::string_view type(*types);
    if (HasControlByte(type)) return std::nullopt;
    if (!joined.empty()) joined += ", ";
    joined += type;
  }
  return joined;
}

}  // namespace wininet
