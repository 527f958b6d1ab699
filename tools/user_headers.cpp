#include "user_headers.h"

#include <strings.h>

#include <algorithm>
#include <fstream>

#include "request_body.h"

namespace {

bool Blank(const std::string& text, size_t from) {
  return text.find_first_not_of(" \t", from) == std::string::npos;
}

void AddLine(TUserHeaders& headers, const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) {
    // "Name;" and nothing after: the header goes out with an empty value.
    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos && semicolon > 0 && Blank(line, semicolon + 1)) {
      headers.lines.push_back(line.substr(0, semicolon) + ":");
    }
    return;
  }
  if (colon == 0) return;
  if (Blank(line, colon + 1)) {
    headers.removed.push_back(line.substr(0, colon));
  } else {
    headers.lines.push_back(line);
  }
}

void AddFile(TUserHeaders& headers, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TReadError{file};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) AddLine(headers, line);
  }
  if (in.bad()) throw TReadError{file};
}

}  // namespace

TUserHeaders ReadUserHeaders(const std::vector<std::string>& given) {
  TUserHeaders headers;
  for (const std::string& line : given) {
    if (line.size() > 1 && line[0] == '@') {
      AddFile(headers, line.substr(1));
    } else {
      AddLine(headers, line);
    }
  }
  return headers;
}

bool Mentions(const TUserHeaders& headers, const std::string& name) {
  return HasHeader(headers.lines, name) ||
         std::any_of(headers.removed.begin(), headers.removed.end(), [&name](const std::string& n) {
           return strcasecmp(n.c_str(), name.c_str()) == 0;
         });
}
