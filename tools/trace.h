// -v and --events json: every event with its elapsed time, and the request and response header
// lines, on standard error. Credentials never appear.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <uOrvane/uOrvane.h>

#include "events.h"

class TTrace {
 public:
  using TClock = std::chrono::steady_clock;
  // requestLines gives the header block of the request about to be sent to a URL (request line
  // first), as the program composes it.
  TTrace(const TOrvane& c, bool text, bool json, TClock::time_point start,
         std::function<std::vector<std::string>(const std::string& url)> requestLines);

  void On(TEventKind kind);
  // An informational line of the program's own ("* ..." in text, "note" in JSON).
  void Note(const std::string& text);
  // The response header lines, once per response, when they are known.
  void ResponseHeaders();

 private:
  double Elapsed() const;
  std::string Detail(TEventKind kind) const;
  std::string JsonFields(TEventKind kind) const;

  const TOrvane& c_;
  const bool text_;
  const bool json_;
  const TClock::time_point start_;
  const std::function<std::vector<std::string>(const std::string&)> requestLines_;
  std::string url_;  // of the request being sent
  bool responseShown_ = false;
};

// Hides a URL's password and the values of credential header lines.
std::string MaskUrl(const std::string& url);
std::string MaskHeaderLine(const std::string& line);
std::string JsonString(const std::string& text);
