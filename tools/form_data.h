// -F: a multipart/form-data body from the command line's form fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "request_body.h"

struct TFormField {
  std::string name;
  std::string value;      // the text, or the file's path for a file or file's text
  bool file = false;      // "@FILE": sent as a file, with its name
  bool fileText = false;  // "<FILE": the file's content sent as the field's text
  std::string type;       // ";type=": the part's Content-Type ("" for none or the guess)
  std::optional<std::string> fileName;  // ";filename=": the name sent for a file
};

// Parses "name=value", "name=@file", "name=<file", each with ";type=" and ";filename=" after it;
// a value in double quotes may hold ';'. Nothing for text that has no '='.
std::optional<TFormField> ParseFormField(const std::string& text);

// The body of the -F texts (each one ParseFormField takes) and its Content-Type line with the
// boundary, unless the caller's lines give one. Throws TReadError naming a file that cannot be
// read.
TRequestBody BuildFormBody(const std::vector<std::string>& fields,
                           const std::vector<std::string>& headers, const std::string& boundary);

// curl's form of a boundary: 24 dashes and 16 random hexadecimal digits.
std::string NewFormBoundary();
