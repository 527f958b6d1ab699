/*
 * Cuts form text into tokens on demand, one per call of Next, moving a single position forward and
 * counting lines for messages. Signs, brackets and punctuation come out as one-character symbols,
 * so a negative number is two tokens. Strings are decoded here, and a fault throws with the
 * current line.
 */
#include "form_lexer.h"

#include <algorithm>

#include "vcl/exception.h"

namespace vcl_detail {
namespace {

// Far above the 32-bit range, yet small enough that one more step, at most 2^40 * 16 + 15, cannot
// overflow int64_t. Once reached, further digits leave the value at the clamp.
constexpr int64_t kIntegerClamp = int64_t{1} << 40;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DigitValue(char c, int base) {
  if (IsDigit(c)) return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Printable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte >= 127) return "byte #" + std::to_string(byte);
  return std::string("'") + c + "'";
}

}  // namespace

void FailAtLine(int line, const std::string& what) {
  throw EReadError("Line " + std::to_string(line) + ": " + what);
}

TFormToken TFormLexer::Next() {
  SkipSpace();
  TFormToken token;
  token.line = line_;
  // The default token type is End, so calls past the end keep returning End.
  if (pos_ >= text_.size()) return token;
  const char c = text_[pos_];
  if (IsLetter(c)) {
    token.type = TFormToken::TType::Identifier;
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || IsDigit(text_[pos_]))) {
      token.text += text_[pos_++];
    }
  } else if (IsDigit(c)) {
    token.type = TFormToken::TType::Integer;
    // Stops at the first character that is not a digit: 12ab becomes the integer 12 and then the
    // identifier ab.
    token.integer = Digits(10);
  } else if (c == '\'' || c == '#') {
    token.type = TFormToken::TType::String;
    token.text = StringValue();
  } else if (std::string_view(":=[](),.-+").find(c) != std::string_view::npos) {
    token.type = TFormToken::TType::Symbol;
    token.text = std::string(1, c);
    ++pos_;
  } else {
    FailAtLine(line_, "unexpected " + Printable(c));
  }
  return token;
}

void TFormLexer::SkipSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    // CR LF, CR and LF each end a line.
    if (c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
      ++line_;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++pos_;
  }
}

int64_t TFormLexer::Digits(int base) {
  int64_t value = 0;
  size_t count = 0;
  for (; pos_ < text_.size(); ++pos_, ++count) {
    const int digit = DigitValue(text_[pos_], base);
    if (digit < 0) break;
    value = std::min(kIntegerClamp, value * base + digit);
  }
  if (count == 0) FailAtLine(line_, "digits expected");
  return value;
}

// Quoted runs and #nn (or #$hh) bytes, adjacent without spaces.
std::string TFormLexer::StringValue() {
  // Pieces join until another character follows: 'a'#66'c' gives aBc, while a space between the
  // pieces would start a new string token.
  std::string value;
  while (pos_ < text_.size()) {
    if (text_[pos_] == '\'') {
      QuotedRun(value);
    } else if (text_[pos_] == '#') {
      value += CharacterCode();
    } else {
      break;
    }
  }
  return value;
}

void TFormLexer::QuotedRun(std::string& value) {
  ++pos_;
  while (true) {
    // A string cannot run over a line break; a break inside the value has to be written as a code
    // such as #13#10.
    if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') {
      FailAtLine(line_, "unterminated string");
    }
    const char c = text_[pos_++];
    if (c != '\'') {
      // A doubled quote stands for one quote in the value, so 'It''s' gives It's; a single one
      // ends the run.
      value += c;
    } else if (pos_ < text_.size() && text_[pos_] == '\'') {
      value += '\'';
      ++pos_;
    } else {
      return;
    }
  }
}

char TFormLexer::CharacterCode() {
  ++pos_;
  const bool hex = pos_ < text_.size() && text_[pos_] == '$';
  if (hex) ++pos_;
  const int64_t code = Digits(hex ? 16 : 10);
  if (code > 255) FailAtLine(line_, "character code #" + std::to_string(code) + " is above 255");
  return static_cast<char>(code);
}

}  // namespace vcl_detail
