// The orvane program's run of one request: set up from the command line, sent through TOrvane,
// and concluded with the output, the messages and the exit status.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <uOrvane/uOrvane.h>

#include "ascii_trace.h"
#include "body_sink.h"
#include "cookies.h"
#include "credentials.h"
#include "events.h"
#include "header_dump.h"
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
  // The credentials Run resolved, a password asked for on the terminal included.
  const std::optional<TCredentials>& ServerCredentials() const { return server_; }
  const std::optional<TCredentials>& ProxyCredentials() const { return proxy_; }
  // What decides on a retry: the response's status and header lines, and where the body went.
  int StatusCode() const { return c_ ? c_->StatusCode() : 0; }
  std::string ResponseHeader(const std::string& name) const {
    return c_ ? HeaderValue(*c_->ResponseHeaders(), name) : "";
  }
  const std::string& OutputFile() const { return output_; }
  // Asked, with the exit status, before -w is written: an attempt tried again writes none.
  void SetRetryCheck(std::function<bool(int status)> check) { retryCheck_ = std::move(check); }

  // Side by side (-Z, options asynchronous): Begin sets up and starts the request (false when it
  // ended before, having said why); the owner thread's message loop runs until Ended; End gives
  // the exit status, as Run does. Interrupt stops a request that has not ended.
  bool Begin();
  bool Ended() const { return loopEnded_; }
  int End();
  void Interrupt();

 private:
  bool Quiet() const { return o_.silent && !o_.showError; }
  void Report(int status, const std::string& message) const {
    if (!Quiet()) std::cerr << "orvane: (" << status << ") " << message << "\n";
  }
  void Prepare();
  void Configure();
  void ApplyNoProxy() const;
  std::string ProxyInUse() const;
  void KeepEscapes();
  void AddImpliedLines();
  void CreateOutputFolders();
  bool AnnouncesTooLarge() const;
  uint64_t ResumeOffset() const;
  void StartResumedBody(TBodySink& sink);
  void NameFromHeader(TBodySink& sink);
  void TraceAscii(TEventKind kind);
  void Listen();
  void StartBody(TBodySink& sink);
  bool Send();
  void StopRequest();
  void EndLoop();
  void RunLoop();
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
  std::string url_;  // with -G, the data joins its query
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
  bool basicUpFront_ = false;          // the request carries -u's Basic Authorization line
  std::atomic<bool> stopped_ = false;  // set by the stopper's thread or a handler
  std::optional<THeaderDump> dump_;    // -D
  bool tooLarge_ = false;              // --max-filesize stopped the request
  uint64_t resumeFrom_ = 0;            // -C: the offset asked for
  bool rangeRefused_ = false;          // -C: the server sent another body than the part
  bool protocolRefused_ = false;       // --proto: a redirect to a protocol not allowed
  std::function<bool(int status)> retryCheck_;
  std::optional<int> earlyStatus_;         // Begin ended before sending
  std::optional<TAsciiTrace> asciiTrace_;  // --trace-ascii
  // The asynchronous request's message loop on the owner thread ends when this is set.
  std::atomic<bool> loopEnded_ = false;
  const DWORD ownerThread_ = GetCurrentThreadId();

  TForm form_{nullptr};  // the main thread is the owner thread: events run here
  TOrvane* c_ = nullptr;
  std::optional<TStopper> stopper_;  // stops c_: goes before the form
};
