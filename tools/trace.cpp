#include "trace.h"

#include <strings.h>

#include <cstdio>
#include <iostream>

std::string MaskUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  const size_t at = url.rfind('@', authorityEnd);
  if (at == std::string::npos || at < authorityStart) return url;
  const size_t colon = url.find(':', authorityStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::string MaskHeaderLine(const std::string& line) {
  for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie"}) {
    const size_t length = std::char_traits<char>::length(name);
    if (line.size() <= length || line[length] != ':' || strncasecmp(line.c_str(), name, length)) {
      continue;
    }
    // The scheme of an Authorization value stays visible ("Basic ***").
    const size_t value = line.find_first_not_of(' ', length + 1);
    const size_t blank = line.find(' ', value == std::string::npos ? line.size() : value);
    const bool hasScheme = std::string(name) != "Cookie" && blank != std::string::npos;
    return line.substr(0, hasScheme ? blank + 1 : length + 2) + "***";
  }
  return line;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

TTrace::TTrace(const TOrvane& c, bool text, bool json, TClock::time_point start,
               std::function<std::vector<std::string>(const std::string&)> requestLines)
    : c_(c),
      text_(text),
      json_(json),
      start_(start),
      requestLines_(std::move(requestLines)),
      url_(c.URL()) {}

double TTrace::Elapsed() const {
  return std::chrono::duration<double>(TClock::now() - start_).count();
}

std::string TTrace::Detail(TEventKind kind) const {
  switch (kind) {
    case TEventKind::ResolvingName:
      return " " + c_.HostName();
    case TEventKind::NameResolved:
    case TEventKind::ConnectingToServer:
    case TEventKind::ConnectedToServer:
      return " " + c_.ServerAddress();
    case TEventKind::RequestSent:
      return " " + std::to_string(c_.BytesSent()) + " bytes";
    case TEventKind::ResponseReceived:
      return " " + std::to_string(c_.BytesReceived()) + " bytes (" +
             std::to_string(c_.TotalBytesReceived()) + " in all)";
    case TEventKind::Redirect:
      return " to " + MaskUrl(c_.RedirectUrl());
    case TEventKind::DataAvailable:
      return " " + std::to_string(c_.ChunkSize()) + " bytes at " +
             std::to_string(c_.ChunkPosition());
    case TEventKind::RequestComplete:
      return ": status " + std::to_string(c_.StatusCode()) + ", " + std::to_string(c_.BodySize()) +
             " body bytes";
    case TEventKind::NeedAuth:
    case TEventKind::NeedProxyAuth:
      return ": status " + std::to_string(c_.StatusCode());
    case TEventKind::Error:
      return " " + std::to_string(c_.LastError());
    default:
      return "";
  }
}

std::string TTrace::JsonFields(TEventKind kind) const {
  switch (kind) {
    case TEventKind::ResolvingName:
      return ",\"host\":" + JsonString(c_.HostName());
    case TEventKind::NameResolved:
    case TEventKind::ConnectingToServer:
    case TEventKind::ConnectedToServer:
      return ",\"address\":" + JsonString(c_.ServerAddress());
    case TEventKind::RequestSent:
      return ",\"bytes\":" + std::to_string(c_.BytesSent());
    case TEventKind::ResponseReceived:
      return ",\"bytes\":" + std::to_string(c_.BytesReceived()) +
             ",\"total\":" + std::to_string(c_.TotalBytesReceived());
    case TEventKind::Redirect:
      return ",\"url\":" + JsonString(MaskUrl(c_.RedirectUrl()));
    case TEventKind::DataAvailable:
      return ",\"position\":" + std::to_string(c_.ChunkPosition()) +
             ",\"size\":" + std::to_string(c_.ChunkSize()) +
             ",\"body\":" + std::to_string(c_.BodySize());
    case TEventKind::RequestComplete:
      return ",\"status\":" + std::to_string(c_.StatusCode()) +
             ",\"body\":" + std::to_string(c_.BodySize());
    case TEventKind::NeedAuth:
    case TEventKind::NeedProxyAuth:
      return ",\"status\":" + std::to_string(c_.StatusCode());
    case TEventKind::Error:
      return ",\"code\":" + std::to_string(c_.LastError());
    default:
      return "";
  }
}

void TTrace::On(TEventKind kind) {
  if (kind == TEventKind::Redirect) url_ = c_.RedirectUrl();
  if (kind == TEventKind::DataAvailable || kind == TEventKind::RequestComplete) ResponseHeaders();
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", Elapsed());
  // Each line goes out in one write, so that lines of other writers do not split it.
  std::string lines;
  if (json_) {
    lines += "{\"t\":" + std::string(time) + ",\"event\":\"" + EventName(kind) + '"' +
             JsonFields(kind) + "}\n";
  }
  if (text_) lines += "* [" + std::string(time) + "] " + EventName(kind) + Detail(kind) + "\n";
  if (text_ && kind == TEventKind::SendingRequest) {
    for (const std::string& line : requestLines_(url_)) lines += "> " + MaskHeaderLine(line) + "\n";
    lines += ">\n";
  }
  std::cerr << lines;
}

void TTrace::Note(const std::string& text) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", Elapsed());
  if (json_) {
    std::cerr << "{\"t\":" + std::string(time) +
                     ",\"event\":\"note\",\"text\":" + JsonString(text) + "}\n";
  }
  if (text_) std::cerr << "* " + text + "\n";
}

void TTrace::ResponseHeaders() {
  if (!text_ || responseShown_ || c_.ResponseHeaders()->Count() == 0) return;
  responseShown_ = true;
  const TStringList& headers = *c_.ResponseHeaders();
  std::string lines;
  for (int i = 0; i < headers.Count(); ++i) {
    if (!headers.Strings(i).empty()) lines += "< " + MaskHeaderLine(headers.Strings(i)) + "\n";
  }
  std::cerr << lines + "<\n";
}
