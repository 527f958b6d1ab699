// orvane: runs one HTTP or HTTPS request with TOrvane, in curl's habits.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>

#include <uOrvane/uOrvane.h>
#include <vcl/application.h>

#include "body_sink.h"
#include "cookies.h"
#include "credentials.h"
#include "events.h"
#include "failure.h"
#include "http_text.h"
#include "options.h"
#include "progress.h"
#include "request_body.h"
#include "stopper.h"
#include "trace.h"
#include "write_out.h"

namespace {

using TClock = std::chrono::steady_clock;

// A usage or set-up failure found before the request: its exit status and message.
struct TEarlyExit {
  int status;
  std::string message;
};

// The remote name of -O: the last segment of the URL's path.
std::string RemoteName(const std::string& url) {
  const std::string path = SplitUrl(url).path;
  const std::string bare = path.substr(0, path.find('?'));
  const std::string name = bare.substr(bare.rfind('/') + 1);
  if (name.empty()) throw TEarlyExit{exit_status::WriteError, "no file name in the URL for -O"};
  return name;
}

// The bar needs a terminal on standard error that the body itself is not written to.
bool ShowsProgress(const TOptions& o) {
  const bool bodyOnTerminal = o.output.empty() && !o.remoteName && isatty(STDOUT_FILENO) == 1;
  return isatty(STDERR_FILENO) == 1 && !bodyOnTerminal && !o.silent && !o.verbose;
}

class TProgram {
 public:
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
  std::vector<std::string> RequestLines(const std::string& url) const;
  std::optional<uint64_t> AnnouncedLength() const;
  void SaveCookies();
  void WriteOut(int status, const std::string& error);

  const TOptions& o_;
  const TClock::time_point start_;
  const std::string url_;
  TUrlParts target_;
  std::optional<TRequestBody> body_;
  std::optional<TCredentials> server_;
  std::optional<TCredentials> proxy_;
  TCookieStore cookies_;
  std::vector<std::string> headers_;
  std::string output_;

  // What the component's handlers and its stream use: declared before the form, so that they
  // outlive the component (whose destruction waits for a worker still delivering).
  std::optional<TBodySink> sink_;
  TEventFanout events_;
  std::optional<TTrace> trace_;
  TProgressBar progress_{ShowsProgress(o_)};
  int redirects_ = 0;
  bool tooManyRedirects_ = false;
  bool proxyCredentialsGiven_ = false;
  std::atomic<bool> stopped_ = false;  // set by the stopper's thread or a handler

  TForm form_{nullptr};  // the main thread is the owner thread: events run here
  TOrvane* c_ = nullptr;
  std::optional<TStopper> stopper_;  // stops c_: goes before the form
};

// Reads what the request needs from files and the terminal, before anything is sent.
void TProgram::Prepare() {
  target_ = SplitUrl(url_);
  output_ = o_.remoteName && o_.output.empty() ? RemoteName(url_) : o_.output;
  try {
    body_ = BuildRequestBody(o_.data, o_.headers);
  } catch (const TReadError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read data file " + e.file};
  }
  try {
    if (o_.user) server_ = ResolveCredentials(*o_.user, "host");
    if (!o_.proxyUser.empty()) proxy_ = ResolveCredentials(o_.proxyUser, "proxy");
  } catch (const TNoPassword& e) {
    throw TEarlyExit{exit_status::Usage,
                     "no password for user '" + e.user + "' and no terminal to ask on"};
  } catch (const TPromptInterrupted&) {
    throw TEarlyExit{exit_status::Interrupted, "interrupted at the password prompt"};
  }
  try {
    for (const std::string& cookie : o_.cookies) cookies_.Load(cookie);
  } catch (const TCookieFileError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read cookie file " + e.file};
  }
  if (!o_.caFile.empty()) {
    if (access(o_.caFile.c_str(), R_OK) != 0) {
      throw TEarlyExit{exit_status::CaFileUnreadable, "cannot read CA file " + o_.caFile};
    }
    setenv("ORVANE_CA_FILE", o_.caFile.c_str(), 1);
  }
  if (o_.insecure) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    InternetSetOptionA(nullptr, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  headers_ = o_.headers;
  if (body_)
    headers_.insert(headers_.end(), body_->impliedHeaders.begin(), body_->impliedHeaders.end());
  if (o_.compressed && !HasHeader(headers_, "Accept-Encoding")) {
    headers_.emplace_back("Accept-Encoding: deflate, gzip");
  }
  const std::string cookie =
      cookies_.HeaderFor({target_.secure, target_.host, target_.path}, std::time(nullptr));
  if (!cookie.empty() && !HasHeader(headers_, "Cookie")) headers_.push_back(cookie);
}

void TProgram::Configure() {
  try {
    c_->SetURL(url_);
  } catch (const Exception& e) {
    const bool scheme = e.Message() == "Invalid protocol";
    throw TEarlyExit{scheme ? exit_status::UnsupportedScheme : exit_status::BadUrl,
                     (scheme ? "unsupported URL scheme: " : "malformed URL: ") + MaskUrl(url_)};
  }
  c_->SetRaiseExceptions(false);
  c_->SetDefaultUi(false);
  // A refused authentication ends at once; a proxy's 407 gets one resend with -U (Listen).
  c_->SetAuthRetries(0);
  c_->SetUserAgent(o_.userAgent.empty() ? "orvane/" ORVANE_VERSION : o_.userAgent);
  const std::string method = !o_.method.empty() ? o_.method
                             : o_.head          ? "HEAD"
                             : body_            ? "POST"
                                                : "GET";
  c_->SetMethod(method);
  for (const std::string& line : headers_) c_->RequestHeaders()->Add(line);
  for (const std::string& type : o_.acceptTypes) c_->AcceptTypes()->Add(type);
  if (body_) c_->RequestBody()->WriteBuffer(body_->bytes.data(), body_->bytes.size());
  if (server_) {
    c_->SetUserName(server_->user);
    c_->SetPassword(server_->password);
  }
  c_->SetProxy(o_.proxy);
  if (o_.connectTimeout > 0) {
    c_->SetConnectTimeout(static_cast<int32_t>(std::max(1.0, std::ceil(o_.connectTimeout * 1000))));
  }
  TInternetFlags flags = c_->InternetFlags();
  if (!o_.location) flags.Include(ifNoAutoRedirect);
  if (o_.insecure || o_.insecureName) flags.Include(ifIgnoreCertCnInvalid);
  if (o_.insecure || o_.insecureDate) flags.Include(ifIgnoreCertDateInvalid);
  c_->SetInternetFlags(flags);
  sink_.emplace(output_);
  sink_->OnStart([this](TBodySink& sink) { StartBody(sink); });
  if (!o_.head) c_->SetResponseStream(&*sink_);
}

// Runs before the first body byte (or at the end): the header lines, decoding, -f.
void TProgram::StartBody(TBodySink& sink) {
  if (trace_) trace_->ResponseHeaders();
  const TStringList& lines = *c_->ResponseHeaders();
  if (o_.includeHeaders || o_.head) {
    std::string block;
    for (int i = 0; i < lines.Count(); ++i) {
      if (!lines.Strings(i).empty()) block += lines.Strings(i) + "\r\n";
    }
    sink.WriteRaw(block + "\r\n");
  }
  if (o_.fail && c_->StatusCode() >= 400) sink.Discard();
  const std::string encoding = HeaderValue(lines, "Content-Encoding");
  if (o_.compressed &&
      (strcasecmp(encoding.c_str(), "gzip") == 0 || strcasecmp(encoding.c_str(), "deflate") == 0)) {
    sink.Decode();
  }
}

std::vector<std::string> TProgram::RequestLines(const std::string& url) const {
  const TUrlParts parts = SplitUrl(url);
  const bool defaultPort = parts.port == (parts.secure ? 443 : 80);
  std::vector<std::string> lines = {
      c_->Method() + " " + parts.path + " HTTP/1.1",
      "Host: " + parts.host + (defaultPort ? "" : ":" + std::to_string(parts.port)),
      "User-Agent: " + c_->UserAgent()};
  std::string accept;
  for (int i = 0; i < c_->AcceptTypes()->Count(); ++i) {
    accept += (i ? ", " : "") + c_->AcceptTypes()->Strings(i);
  }
  if (!accept.empty()) lines.push_back("Accept: " + accept);
  for (int i = 0; i < c_->RequestHeaders()->Count(); ++i) {
    lines.push_back(c_->RequestHeaders()->Strings(i));
  }
  if (c_->RequestBody()->Size() > 0) {
    lines.push_back("Content-Length: " + std::to_string(c_->RequestBody()->Size()));
  }
  return lines;
}

std::optional<uint64_t> TProgram::AnnouncedLength() const {
  const std::string length = HeaderValue(*c_->ResponseHeaders(), "Content-Length");
  if (length.empty()) return std::nullopt;
  return std::strtoull(length.c_str(), nullptr, 10);
}

void TProgram::Listen() {
  if (o_.verbose || o_.jsonEvents) {
    trace_.emplace(*c_, o_.verbose, o_.jsonEvents, start_,
                   [this](const std::string& url) { return RequestLines(url); });
    events_.Add([this](TEventKind kind) { trace_->On(kind); });
    if (server_)
      trace_->Note("server credentials for user '" + server_->user + "' (password masked)");
  }
  events_.Add([this](TEventKind kind) {
    if (kind == TEventKind::DataAvailable) {
      progress_.Update(c_->BodySize(), AnnouncedLength());
    } else if (kind == TEventKind::Redirect) {
      ++redirects_;
      if (o_.maxRedirects >= 0 && redirects_ > o_.maxRedirects) {
        tooManyRedirects_ = true;
        StopRequest();
      }
    } else if (kind == TEventKind::NeedProxyAuth && proxy_ && !proxyCredentialsGiven_) {
      // Proxy credentials reach a connection only while it is open: given when asked for.
      proxyCredentialsGiven_ = true;
      c_->SetProxyUserName(proxy_->user);
      c_->SetProxyPassword(proxy_->password);
      c_->SetAuthRetries(1);
    } else if (o_.asynchronous &&
               (kind == TEventKind::RequestComplete || kind == TEventKind::Error)) {
      Application->Terminate();
    }
  });
  events_.Attach(*c_);
}

// A request stopped before its worker runs ends without OnRequestComplete or OnError: the message
// loop of an asynchronous one is ended here.
void TProgram::StopRequest() {
  stopped_ = true;
  c_->Stop();
  Application->Terminate();
}

// After a stop, a worker may still be leaving the body: the outcome is read once the request
// handle has closed (DoneEvent), while the worker's deliveries are processed meanwhile.
void TProgram::AwaitStoppedRequest() {
  const HANDLE done = c_->DoneEvent();
  while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    Application->ProcessMessages();
  }
}

// Runs the request; asynchronously, the main thread runs its message loop until it ends.
bool TProgram::Send() {
  stopper_.emplace([this] { StopRequest(); }, start_, std::chrono::duration<double>(o_.maxTime));
  if (!o_.asynchronous) return c_->StartSync();
  if (!c_->Start(false)) return false;
  Application->Run();
  if (stopped_) AwaitStoppedRequest();
  return c_->LastError() == 0 || c_->LastError() == ERROR_IO_PENDING;
}

int TProgram::ConcludeRefusedCredentials() {
  const bool proxy = c_->StatusCode() == 407;
  c_->GetHeaders();  // the refusal's own header lines, for -i and -v
  sink_->Finish(false);
  const std::string who =
      proxy ? "proxy " + o_.proxy : target_.host + ":" + std::to_string(target_.port);
  const std::optional<TCredentials>& given = proxy ? proxy_ : server_;
  const std::string why =
      given ? "refused the credentials of user '" + given->user + "'"
            : "asks for credentials (" + std::string(proxy ? "-U" : "-u") + " USER[:PASSWORD])";
  const int status = o_.fail ? exit_status::HttpError : exit_status::Ok;
  if (!Quiet()) {
    std::cerr << "orvane: " << who << " " << why << ": HTTP " << c_->StatusCode() << "\n";
  }
  WriteOut(status, "HTTP " + std::to_string(c_->StatusCode()));
  return status;
}

int TProgram::ConcludeFailure(DWORD error) {
  sink_->Finish(false);
  if (sink_->Failed()) {
    const int status =
        sink_->DecodingFailed() ? exit_status::BadContentEncoding : exit_status::WriteError;
    Report(status, sink_->Error());
    WriteOut(status, sink_->Error());
    return status;
  }
  const int status = ExitStatusFor(error, !o_.proxy.empty());
  const std::string message = FailureSubject(error, {target_.host, target_.port, o_.proxy}) + ": " +
                              Trimmed(c_->FormatMessage(error)) + " (error " +
                              std::to_string(error) + ")";
  Report(status, message);
  WriteOut(status, message);
  return status;
}

int TProgram::Conclude() {
  const TStopper::TReason reason = stopper_->Reason();
  stopper_.reset();
  progress_.End(c_->BodySize(), AnnouncedLength());
  if (reason != TStopper::TReason::None) {
    sink_->Finish(false);
    const bool interrupted = reason == TStopper::TReason::Interrupted;
    const int status = interrupted ? exit_status::Interrupted : exit_status::TimedOut;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", o_.maxTime);
    std::string message =
        interrupted ? "interrupted" : "timed out after " + std::string(seconds) + " s";
    message += " with " + std::to_string(c_->BodySize()) + " body bytes received";
    if (!output_.empty() && c_->BodySize() > 0) message += " (kept in " + output_ + ")";
    Report(status, message);
    WriteOut(status, message);
    return status;
  }
  if (tooManyRedirects_) {
    sink_->Finish(false);
    const std::string message =
        "maximum (" + std::to_string(o_.maxRedirects) + ") redirects followed";
    Report(exit_status::TooManyRedirects, message);
    WriteOut(exit_status::TooManyRedirects, message);
    return exit_status::TooManyRedirects;
  }
  const DWORD error = c_->LastError();
  const int status = c_->StatusCode();
  if (error == ERROR_INTERNET_OPERATION_CANCELLED && (status == 401 || status == 407)) {
    return ConcludeRefusedCredentials();
  }
  if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) return ConcludeFailure(error);
  const bool httpError = o_.fail && status >= 400;
  if (!sink_->Finish(!httpError)) return ConcludeFailure(error);
  SaveCookies();
  if (httpError) {
    const std::string message = "the requested URL returned error: " + std::to_string(status);
    Report(exit_status::HttpError, message);
    WriteOut(exit_status::HttpError, message);
    return exit_status::HttpError;
  }
  WriteOut(exit_status::Ok, "");
  return exit_status::Ok;
}

void TProgram::SaveCookies() {
  if (o_.cookieJar.empty()) return;
  const TUrlParts last =
      SplitUrl(c_->RedirectUrl().empty() || redirects_ == 0 ? url_ : c_->RedirectUrl());
  std::vector<std::string> lines;
  for (int i = 0; i < c_->ResponseHeaders()->Count(); ++i)
    lines.push_back(c_->ResponseHeaders()->Strings(i));
  cookies_.TakeResponse(lines, {last.secure, last.host, last.path}, std::time(nullptr));
  if (!cookies_.Save(o_.cookieJar, std::time(nullptr)) && !Quiet()) {
    std::cerr << "orvane: warning: cannot write cookie jar " << o_.cookieJar << "\n";
  }
}

void TProgram::WriteOut(int status, const std::string& error) {
  if (o_.writeOut.empty()) return;
  TTransferFigures figures;
  figures.httpCode = c_->StatusCode();
  figures.sizeDownload = c_->BodySize();
  figures.timeTotal = std::chrono::duration<double>(TClock::now() - start_).count();
  figures.urlEffective = MaskUrl(redirects_ > 0 ? c_->RedirectUrl() : url_);
  figures.contentType = HeaderValue(*c_->ResponseHeaders(), "Content-Type");
  figures.redirects = redirects_;
  figures.exitCode = status;
  figures.errorMessage = error;
  std::cout << ExpandWriteOut(o_.writeOut, figures) << std::flush;
}

int TProgram::Run() {
  try {
    Prepare();
    c_ = new TOrvane(&form_);
    Configure();
    Listen();
    Send();
    return Conclude();
  } catch (const TEarlyExit& e) {
    Report(e.status, e.message);
    return e.status;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TStopper::BlockSignals();
  signal(SIGPIPE, SIG_IGN);  // a closed output is a write error (23), as in curl
  const TClock::time_point start = TClock::now();
  std::string error;
  const std::optional<TOptions> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "orvane: " << error << "\norvane: try 'orvane --help' for more information\n";
    return exit_status::Usage;
  }
  if (options->help) {
    std::cout << HelpText;
    return exit_status::Ok;
  }
  if (options->version) {
    std::cout << "orvane " ORVANE_VERSION " (Orvane4 HTTP and HTTPS component, HTTP/1.1)\n";
    return exit_status::Ok;
  }
  return TProgram(*options, start).Run();
}
