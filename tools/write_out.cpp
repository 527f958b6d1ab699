#include "write_out.h"

#include <cstdio>

namespace {

std::string Variable(const std::string& name, const TTransferFigures& f) {
  char text[32];
  if (name == "http_code" || name == "response_code") {
    std::snprintf(text, sizeof text, "%03d", f.httpCode);
    return text;
  }
  if (name == "time_total") {
    std::snprintf(text, sizeof text, "%.6f", f.timeTotal);
    return text;
  }
  if (name == "size_download") return std::to_string(f.sizeDownload);
  if (name == "url_effective") return f.urlEffective;
  if (name == "content_type") return f.contentType;
  if (name == "num_redirects") return std::to_string(f.redirects);
  if (name == "exitcode") return std::to_string(f.exitCode);
  if (name == "errormsg") return f.errorMessage;
  return "";
}

char Escaped(char ch) {
  switch (ch) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return ch;
  }
}

}  // namespace

std::string ExpandWriteOut(const std::string& format, const TTransferFigures& figures) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    const bool more = i + 1 < format.size();
    if (ch == '\\' && more) {
      out += Escaped(format[++i]);
    } else if (ch == '%' && more && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (ch == '%' && more && format[i + 1] == '{' &&
               format.find('}', i) != std::string::npos) {
      const size_t close = format.find('}', i);
      out += Variable(format.substr(i + 2, close - i - 2), figures);
      i = close;
    } else {
      out += ch;
    }
  }
  return out;
}
