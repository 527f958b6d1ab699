// The -H lines as curl reads them: "@FILE" gives a line each, "Name:" with no value takes away a
// header the program would add, "Name;" sends it empty, and a line that names no header is left
// out.
#pragma once

#include <string>
#include <vector>

struct TUserHeaders {
  std::vector<std::string> lines;    // to send, "Name: value" ("Name:" for an empty value)
  std::vector<std::string> removed;  // names given as "Name:" with no value
};

// Throws TReadError (request_body.h) naming an "@FILE" that cannot be read.
TUserHeaders ReadUserHeaders(const std::vector<std::string>& given);

// Whether the lines give `name` or take it away (case-insensitive).
bool Mentions(const TUserHeaders& headers, const std::string& name);
