#include "write_out.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "trace.h"

namespace {

std::optional<std::string> Variable(const std::string& name, const TTransferFigures& f) {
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
  return std::nullopt;
}

// The variables %{json} holds, in curl's (alphabetical) order, each with how it is written.
enum class TJsonKind { Text, Number, Seconds };
const std::pair<const char*, TJsonKind> kJsonVariables[] = {
    {"content_type", TJsonKind::Text},    {"errormsg", TJsonKind::Text},
    {"exitcode", TJsonKind::Number},      {"http_code", TJsonKind::Number},
    {"num_redirects", TJsonKind::Number}, {"response_code", TJsonKind::Number},
    {"size_download", TJsonKind::Number}, {"time_total", TJsonKind::Seconds},
    {"url_effective", TJsonKind::Text},
};

// The figures as one JSON object; an empty text is null, as in curl's.
std::string Json(const TTransferFigures& f) {
  std::string json = "{";
  for (const auto& [name, kind] : kJsonVariables) {
    const std::string value = Variable(name, f).value_or("");
    json += (json.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":";
    if (kind == TJsonKind::Text) {
      json += value.empty() ? "null" : JsonString(value);
    } else {
      json += kind == TJsonKind::Number ? std::to_string(std::strtoull(value.c_str(), nullptr, 10))
                                        : value;
    }
  }
  return json + "}";
}

// Calls `take` for each %{name} of the format, with where it begins and ends.
template <class TTake>
void ForEachVariable(const std::string& format, TTake take) {
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] == '\\') {
      ++i;
    } else if (format[i] == '%' && format[i + 1] == '%') {
      ++i;
    } else if (format[i] == '%' && format[i + 1] == '{' &&
               format.find('}', i) != std::string::npos) {
      const size_t close = format.find('}', i);
      take(format.substr(i + 2, close - i - 2));
      i = close;
    }
  }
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
      const std::string name = format.substr(i + 2, close - i - 2);
      out += name == "json" ? Json(figures) : Variable(name, figures).value_or("");
      i = close;
    } else {
      out += ch;
    }
  }
  return out;
}

std::vector<std::string> UnknownWriteOutVariables(const std::string& format) {
  std::vector<std::string> unknown;
  ForEachVariable(format, [&unknown](const std::string& name) {
    if (name != "json" && !Variable(name, TTransferFigures{})) unknown.push_back(name);
  });
  return unknown;
}
