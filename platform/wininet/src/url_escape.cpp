/*
 * Converts between raw bytes and %XX escapes for the URL functions. EncodeUnsafeBytes and
 * PercentDecode are the plain conversions, while ShieldBytes and UnshieldBytes work as a pair
 * around URL resolution, hiding bytes it would change and then restoring them. Both shield
 * functions must agree on the set of bytes, which is '%' plus those in IsAlteredByResolution.
 */
#include "url_escape.h"

#include <optional>

namespace wininet {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The byte of the %XX sequence starting at text[i], if there is one.
std::optional<unsigned char> EscapedByteAt(std::string_view text, size_t i) {
  // Two characters must follow the percent sign, so a cut-off "%4" at the end stays literal text.
  if (text[i] != '%' || i + 2 >= text.size()) return std::nullopt;
  const std::optional<int> high = HexValue(text[i + 1]);
  const std::optional<int> low = HexValue(text[i + 2]);
  if (!high || !low) return std::nullopt;
  // For "%2F" this is 2 * 16 + 15 = 47, a slash.
  return static_cast<unsigned char>(*high * 16 + *low);
}

void AppendEscaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

bool IsUnsafe(unsigned char byte) {
  // '%' is not in the set, so escapes already in the text are not encoded twice.
  if (byte <= 0x20 || byte >= 0x7F) return true;
  switch (byte) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

bool IsAlteredByResolution(unsigned char byte) {
  return byte == ' ' || byte >= 0x80;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (const std::optional<unsigned char> byte = EscapedByteAt(text, i)) {
      out += static_cast<char>(*byte);
      // Skips the digits, so output is not decoded again: "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string EncodeUnsafeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnsafe(byte)) {
      AppendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShieldBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Shielding '%' keeps the caller's own escapes apart from added ones: "a%20b" becomes
    // "a%2520b" and later returns as "a%20b".
    if (byte == '%' || IsAlteredByResolution(byte)) {
      AppendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnshieldBytes(std::string_view text, bool keep_spaces_encoded) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const std::optional<unsigned char> byte = EscapedByteAt(text, i);
    const bool shielded = byte && (*byte == '%' || IsAlteredByResolution(*byte));
    // With keep_spaces_encoded, a shielded space stays "%20" while the other bytes are restored.
    if (shielded && !(keep_spaces_encoded && *byte == ' ')) {
      out += static_cast<char>(*byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace wininet
