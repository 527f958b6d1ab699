#include "write_out.h"

#include "http_text.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

struct THeaderLine {
  std::string name;
  std::string value;  // blanks around it removed
};

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<THeaderLine> HeaderLines(const std::string& block) {
  std::vector<THeaderLine> headers;
  const std::vector<std::string> lines = BlockLines(block);
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    headers.push_back({lines[i].substr(0, colon), TrimBlanks(lines[i].substr(colon + 1))});
  }
  return headers;
}

// "HTTP/1.1 200 OK" gives 1.1; HTTP/1.0 is 1, as curl writes it.
std::string HttpVersion(const std::string& block) {
  const std::vector<std::string> lines = BlockLines(block);
  if (lines.empty() || lines[0].rfind("HTTP/", 0) != 0) return "0";
  const std::string version = lines[0].substr(5, lines[0].find(' ') - 5);
  return version == "1.0" ? "1" : version;
}

std::string HeaderValue(const std::string& block, const std::string& name) {
  for (const THeaderLine& header : HeaderLines(block)) {
    if (strcasecmp(header.name.c_str(), name.c_str()) == 0) return header.value;
  }
  return "";
}

std::string JsonString(const std::string& text, bool lower) {
  std::string out = "\"";
  for (const char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 32) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
          out += escaped;
        } else {
          out += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch))) : ch;
        }
    }
  }
  return out + "\"";
}

// {"name":["value","value of a repeated line"],\n...}: names lower-cased, in order of first use.
std::string HeaderJson(const std::string& block) {
  const std::vector<THeaderLine> headers = HeaderLines(block);
  std::string out = "{";
  bool first = true;
  for (size_t i = 0; i < headers.size(); ++i) {
    const auto same = [&](const THeaderLine& other) {
      return strcasecmp(other.name.c_str(), headers[i].name.c_str()) == 0;
    };
    if (std::any_of(headers.begin(), headers.begin() + static_cast<long>(i), same)) continue;
    out += first ? "" : ",\n";
    first = false;
    out += JsonString(headers[i].name, true) + ":[";
    bool firstValue = true;
    for (size_t k = i; k < headers.size(); ++k) {
      if (!same(headers[k])) continue;
      out += (firstValue ? "" : ",") + JsonString(headers[k].value, false);
      firstValue = false;
    }
    out += "]";
  }
  return out + "\n}";
}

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
  if (name == "content_type") return HeaderValue(f.headerBlock, "Content-Type");
  if (name == "num_redirects") return std::to_string(f.redirects);
  if (name == "exitcode") return std::to_string(f.exitCode);
  if (name == "errormsg") return f.errorMessage;
  if (name == "num_connects") return std::to_string(f.connects);
  if (name == "num_headers") {
    return std::to_string(f.headerBlock.empty() ? 0 : HeaderLines(f.headerBlock).size());
  }
  if (name == "remote_ip") return f.remoteIp;
  if (name == "remote_port") return f.remotePort > 0 ? std::to_string(f.remotePort) : "0";
  if (name == "scheme") return f.scheme;
  if (name == "http_version") return HttpVersion(f.headerBlock);
  if (name == "header_json") return HeaderJson(f.headerBlock);
  if (name == "redirect_url") return f.redirectUrl;
  if (name == "referer") return f.referer;
  if (name == "method") return f.method;
  return std::nullopt;
}

// The variables %{json} holds, in curl's (alphabetical) order, each with how it is written.
enum class TJsonKind { Text, Number, Seconds };
const std::pair<const char*, TJsonKind> kJsonVariables[] = {
    {"content_type", TJsonKind::Text},    {"errormsg", TJsonKind::Text},
    {"exitcode", TJsonKind::Number},      {"http_code", TJsonKind::Number},
    {"http_version", TJsonKind::Text},    {"method", TJsonKind::Text},
    {"num_connects", TJsonKind::Number},  {"num_headers", TJsonKind::Number},
    {"num_redirects", TJsonKind::Number}, {"redirect_url", TJsonKind::Text},
    {"referer", TJsonKind::Text},         {"remote_ip", TJsonKind::Text},
    {"remote_port", TJsonKind::Number},   {"response_code", TJsonKind::Number},
    {"scheme", TJsonKind::Text},          {"size_download", TJsonKind::Number},
    {"time_total", TJsonKind::Seconds},   {"url_effective", TJsonKind::Text},
};

// The figures as one JSON object; an empty text is null, as in curl's.
std::string Json(const TTransferFigures& f) {
  std::string json = "{";
  for (const auto& [name, kind] : kJsonVariables) {
    const std::string value = Variable(name, f).value_or("");
    json += (json.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":";
    if (kind == TJsonKind::Text) {
      json += value.empty() ? "null" : JsonString(value, false);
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

bool IsStream(const std::string& name) {
  return name == "stderr" || name == "stdout";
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

std::vector<TWriteOutPiece> ExpandWriteOut(const std::string& format,
                                           const TTransferFigures& figures) {
  std::vector<TWriteOutPiece> pieces(1);
  for (size_t i = 0; i < format.size(); ++i) {
    std::string& out = pieces.back().text;
    const char ch = format[i];
    const bool more = i + 1 < format.size();
    const size_t close = format.find('}', i);
    if (ch == '\\' && more) {
      out += Escaped(format[++i]);
    } else if (ch == '%' && more && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (ch == '%' && format.compare(i, 8, "%header{") == 0 && close != std::string::npos) {
      out += HeaderValue(figures.headerBlock, format.substr(i + 8, close - i - 8));
      i = close;
    } else if (ch == '%' && more && format[i + 1] == '{' && close != std::string::npos) {
      const std::string name = format.substr(i + 2, close - i - 2);
      if (IsStream(name)) {
        pieces.push_back({name == "stderr", ""});
      } else {
        out += name == "json" ? Json(figures) : Variable(name, figures).value_or("");
      }
      i = close;
    } else {
      out += ch;
    }
  }
  return pieces;
}

std::vector<std::string> UnknownWriteOutVariables(const std::string& format) {
  std::vector<std::string> unknown;
  ForEachVariable(format, [&unknown](const std::string& name) {
    if (name != "json" && !IsStream(name) && !Variable(name, TTransferFigures{})) {
      unknown.push_back(name);
    }
  });
  return unknown;
}
