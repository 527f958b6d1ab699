// The orvane program's run of one request: set up from the command line, sent through TOrvane,
// and concluded with the output, the messages and the exit status.
#pragma once

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <uOrvane/uOrvane.h>

#include "body_sink.h"
#include "cookies.h"
#include "credentials.h"
#include "events.h"
#include "http_text.h"
#include "options.h"
#include "progress.h"
#include "request_body.h"
#include "stopper.h"
#include "trace.h"
#include "user_headers.h"

// A usage or set-up failure found before the request: its exit status and message.
struct TEarlyExit {
  int status;
  std::string message;
};

// The bar needs a terminal on standard error that the body itself is not written to.
bool ShowsProgress(const TOptions& o);

class TProgram {
 public:
  using TClock = std::chrono::steady_clock;
  TProgram(const TOptions& options, TClock::time_point start)
      : o_(options), start_(start), url_(WithScheme(options.url)) {}

  int Run();

 private:
  bool Quiet() const { return o_.silent && !o_.showError; }
  void Report(int status, const std::string& message) const {
    if (!Quiet()) std::cerr << "orvane: (" << status << ") " << message << "\n";
  }
  void Prepare();
  void Configure();
  void Listen();
  void StartBody(TBodySink& sink);
  bool Send();
  void StopRequest();
  void AwaitStoppedRequest();
  int Conclude();
  int ConcludeFailure(DWORD error);
  int ConcludeRefusedCredentials();
  int ConcludeTooManyRedirects();
  std::vector<std::string> RequestLines(const std::string& url) const;
  std::optional<uint64_t> AnnouncedLength() const;
  void SaveCookies();
  // A user's Host line names the host the cookies are for, as in curl.
  TCookieTarget CookieTarget(const TUrlParts& url) const;
  void WriteOut(int status, const std::string& error);
  std::string ReadWriteOutFormat(const std::string& format) const;
  std::string UnfollowedRedirect(const std::string& url, const std::string& block) const;

  const TOptions& o_;
  const TClock::time_point start_;
  const std::string url_;
  TUrlParts target_;
  std::optional<TRequestBody> body_;
  std::optional<TCredentials> server_;
  std::optional<TCredentials> proxy_;
  TCookieStore cookies_;
  TUserHeaders userHeaders_;
  std::string referer_;
  std::vector<std::string> headers_;
  std::string output_;

  // What the component's handlers and its stream use: declared before the form, so that they
  // outlive the component (whose destruction waits for a worker still delivering).
  std::optional<TBodySink> sink_;
  TEventFanout events_;
  std::optional<TTrace> trace_;
  TProgressBar progress_{ShowsProgress(o_)};
  int redirects_ = 0;
  int connects_ = 0;
  std::vector<std::string> hopUrls_;  // the URL of the request and of each redirect followed
  std::string writeOutFormat_;        // -w, read from its file for "@FILE"
  bool tooManyRedirects_ = false;
  bool proxyCredentialsGiven_ = false;
  bool basicUpFront_ = false;          // the request carries -u's Basic Authorization line
  std::atomic<bool> stopped_ = false;  // set by the stopper's thread or a handler

  TForm form_{nullptr};  // the main thread is the owner thread: events run here
  TOrvane* c_ = nullptr;
  std::optional<TStopper> stopper_;  // stops c_: goes before the form
};
