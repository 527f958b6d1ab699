// The syntax tree of a form file's text, and its parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl_detail {

struct TFormValue {
  enum class TType { Integer, Identifier, String, Set, List };
  TType type = TType::Integer;
  int64_t integer = 0;  // Integer: clamped to +-2^40, so that a range check sees an overflow
  std::string text;     // Identifier or String
  std::vector<std::string> items;  // Set: member names; List: strings
};

struct TFormProperty {
  int line = 0;
  std::string name;
  bool stringsSuffix = false;  // written as Name.Strings
  TFormValue value;
};

struct TFormObject {
  int line = 0;
  std::string name;  // empty for an unnamed component
  std::string className;
  std::vector<TFormProperty> properties;
  std::vector<TFormObject> children;  // only the root has children
};

// Parses a whole form text; a syntax error raises EReadError naming the line.
TFormObject ParseFormText(std::string_view text);

}  // namespace vcl_detail
