// Tokens of a form file's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vcl_detail {

struct TFormToken {
  enum class TType { End, Identifier, Integer, String, Symbol };
  TType type = TType::End;
  int line = 1;
  std::string text;     // identifier, decoded string, or the symbol character
  int64_t integer = 0;  // clamped to 2^40, so that a range check sees an overflow
};

// Splits the text into tokens; a lexical fault raises EReadError naming the line.
class TFormLexer {
 public:
  explicit TFormLexer(std::string_view text) : text_(text) {}
  TFormToken Next();

 private:
  void SkipSpace();
  int64_t Digits(int base);
  std::string StringValue();
  void QuotedRun(std::string& value);
  char CharacterCode();

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Raises EReadError "Line <line>: <what>".
[[noreturn]] void FailAtLine(int line, const std::string& what);

}  // namespace vcl_detail
