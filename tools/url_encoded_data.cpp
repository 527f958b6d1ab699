#include "url_encoded_data.h"

#include <cctype>
#include <cstdio>

std::string FormEncoded(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += ch;
    } else if (ch == ' ') {
      out += '+';
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string UrlEncodedPiece(const std::string& text,
                            std::string (*readFile)(const std::string& path)) {
  const size_t mark = text.find_first_of("=@");
  if (mark == std::string::npos) return FormEncoded(text);
  const std::string name = text.substr(0, mark);
  const std::string rest = text.substr(mark + 1);
  const std::string content = FormEncoded(text[mark] == '@' ? readFile(rest) : rest);
  return name.empty() ? content : name + "=" + content;
}

std::string WithQuery(const std::string& url, const std::string& data) {
  if (data.empty()) return url;
  std::string query = data;
  for (size_t at = query.find('%'); at != std::string::npos; at = query.find('%', at + 1)) {
    for (size_t digit = at + 1; digit < at + 3 && digit < query.size(); ++digit) {
      query[digit] = static_cast<char>(std::tolower(static_cast<unsigned char>(query[digit])));
    }
  }
  const size_t fragment = url.find('#');
  const std::string base = url.substr(0, fragment);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}
