// Concluding: the output's end, the one-line messages, -w, the cookie jar and the exit status.
#include "program.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "failure.h"
#include "write_out.h"

// The proxy the request went through: -x, or the environment's for the URL ("" for none).
std::string TProgram::ProxyInUse() const {
  // A plain -x answers at once. With --noproxy given, even beside -x, the answer comes from the
  // environment lookup below, which is asked for this host and scheme and can say that the host
  // goes direct.
  if (!o_.proxy.empty() && !o_.noProxy) return o_.proxy;
  char proxy[2048] = {};
  // In: the buffer's size. Out: the length of the proxy text, which the returned string is cut to.
  DWORD length = sizeof proxy;
  const BOOL secure = target_.secure ? TRUE : FALSE;
  if (!InternetGetEnvironmentProxyA(secure, target_.host.c_str(), proxy, &length)) return {};
  return std::string(proxy, length);
}

// The 401 or 407 is the result, as in curl (22 with -f), except a proxy's refusal of an https
// tunnel, which is a failed connection (56).
int TProgram::ConcludeRefusedCredentials() {
  const bool proxy = c_->StatusCode() == 407;
  c_->GetHeaders();  // the refusal's own header lines, for -i and -v
  sink_->Finish(false);
  const std::string server = target_.host + ":" + std::to_string(target_.port);
  const std::string who = proxy ? "proxy " + ProxyInUse() : server;
  // Whether credentials were sent decides the wording: with them the user's name is reported as
  // refused, without them the message names the option to give, -u for a 401 and -U for a 407.
  const std::optional<TCredentials>& given = proxy ? proxy_ : server_;
  const std::string why =
      given ? "refused the credentials of user '" + given->user + "'"
            : "asks for credentials (" + std::string(proxy ? "-U" : "-u") + " USER[:PASSWORD])";
  const bool tunnel = proxy && target_.secure;
  const std::string message = who + " " + why + (tunnel ? " for the tunnel to " + server : "") +
                              ": HTTP " + std::to_string(c_->StatusCode());
  const int status = tunnel    ? exit_status::ConnectionLost
                     : o_.fail ? exit_status::HttpError
                               : exit_status::Ok;
  // Only the tunnel case is a failure in itself, so only it goes through Report, which prints the
  // exit status in brackets. The other message stands without a number, as its status is Ok unless
  // -f is given.
  if (tunnel) {
    Report(status, message);
  } else if (!Quiet()) {
    std::cerr << "orvane: " << message << "\n";
  }
  WriteOut(status, message);
  return status;
}

// Callers finish the sink first, as this does not. The message gives the limit and not the count:
// with --max-redirs 5 the sixth redirect stops the request and the text says 5.
int TProgram::ConcludeTooManyRedirects() {
  const std::string message =
      "maximum (" + std::to_string(o_.maxRedirects) + ") redirects followed";
  Report(exit_status::TooManyRedirects, message);
  WriteOut(exit_status::TooManyRedirects, message);
  return exit_status::TooManyRedirects;
}

// Conclude also comes here when its own Finish returned false, so the sink can be finished twice
// and error can be ERROR_SUCCESS. That is why the sink's failure is looked at before the error
// code.
int TProgram::ConcludeFailure(DWORD error) {
  sink_->Finish(false);
  if (sink_->Failed()) {
    const int status = exit_status::WriteError;
    Report(status, sink_->Error());
    WriteOut(status, sink_->Error());
    return status;
  }
  const std::string proxy = ProxyInUse();
  const int status = ExitStatusFor(error, c_->FailureDetail(), !proxy.empty());
  // Trimmed keeps the message on one line should the error text end in a line break.
  const std::string message = FailureSubject(error, {target_.host, target_.port, proxy}) + ": " +
                              Trimmed(c_->FormatMessage(error)) + " (error " +
                              std::to_string(error) + ")";
  Report(status, message);
  WriteOut(status, message);
  return status;
}

// A Ctrl-C or deadline that came once the whole body was read cut nothing: the transfer succeeded.
int TProgram::Conclude() {
  // The reason must be read before the reset, which destroys the stopper.
  const TStopper::TReason reason = stopper_->Reason();
  stopper_.reset();
  progress_.End(c_->BodySize(), AnnouncedLength());
  // Stops made by the event handlers call StopRequest directly and are told apart by the flags
  // tested further down.
  if (reason != TStopper::TReason::None && c_->Stopped()) {
    sink_->Finish(false);
    const bool interrupted = reason == TStopper::TReason::Interrupted;
    const int status = interrupted ? exit_status::Interrupted : exit_status::TimedOut;
    char seconds[32];
    // %g drops needless zeros: 2.0 prints as 2 and 0.5 as 0.5.
    std::snprintf(seconds, sizeof seconds, "%g", o_.maxTime);
    std::string message =
        interrupted ? "interrupted" : "timed out after " + std::string(seconds) + " s";
    message += " with " + std::to_string(c_->BodySize()) + " body bytes received";
    if (!output_.empty() && c_->BodySize() > 0) message += " (kept in " + output_ + ")";
    Report(status, message);
    WriteOut(status, message);
    return status;
  }
  // Tested before tooManyRedirects_, since one redirect can set both flags: the handler goes on
  // counting after it has refused the protocol.
  if (protocolRefused_) {
    sink_->Finish(false);
    const std::string message =
        "redirect to " + MaskUrl(c_->RedirectUrl()) + ": protocol not allowed by --proto";
    Report(exit_status::UnsupportedScheme, message);
    WriteOut(exit_status::UnsupportedScheme, message);
    return exit_status::UnsupportedScheme;
  }
  if (rangeRefused_) {
    sink_->Finish(false);
    const std::string message =
        "the server does not send byte ranges: cannot resume at " + std::to_string(resumeFrom_);
    Report(exit_status::RangeRefused, message);
    WriteOut(exit_status::RangeRefused, message);
    return exit_status::RangeRefused;
  }
  if (tooLarge_ || AnnouncesTooLarge()) {  // a HEAD response has no body to start
    sink_->Finish(false);
    const std::string message = "the body (" + std::to_string(AnnouncedLength().value_or(0)) +
                                " bytes) is larger than --max-filesize";
    Report(exit_status::FileTooLarge, message);
    WriteOut(exit_status::FileTooLarge, message);
    return exit_status::FileTooLarge;
  }
  if (tooManyRedirects_) {
    sink_->Finish(false);
    return ConcludeTooManyRedirects();
  }
  // The error code is consulted only after the flags above, so that a stop with a known reason is
  // reported by that reason.
  const DWORD error = c_->LastError();
  const int status = c_->StatusCode();
  // With a limit of 0, a redirect response that ended normally was never counted by the handler,
  // so it is recognised here by its status and Location. Setting the flag also lets
  // UnfollowedRedirect report the target although -L is given.
  if (error == ERROR_SUCCESS && o_.location && o_.maxRedirects == 0 && status >= 300 &&
      status < 400 && !HeaderValue(*c_->ResponseHeaders(), "Location").empty()) {
    tooManyRedirects_ = true;
    sink_->Finish(true);
    return ConcludeTooManyRedirects();
  }
  if (error == ERROR_INTERNET_OPERATION_CANCELLED && (status == 401 || status == 407)) {
    return ConcludeRefusedCredentials();
  }
  // ERROR_IO_PENDING is no failure here, just as in Send.
  if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) return ConcludeFailure(error);
  // For a 404, -f finishes the sink with false and --fail-with-body with true, and both exit with
  // HttpError. Without either, the body is kept and the status is Ok.
  const bool httpError = o_.fail && status >= 400;
  if (!sink_->Finish(!httpError || o_.failWithBody)) return ConcludeFailure(error);
  // Done before the -f check, so an error response's cookies reach the jar too.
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

// The cookies every response set, redirects' included, each for the URL it answered.
void TProgram::SaveCookies() {
  if (o_.cookieJar.empty()) return;
  // Index into hopUrls_, moved on after each 3xx block: for a 302 and then a 200, the first block
  // belongs to the request's URL and the second to the redirect's. A 401 followed by a 200 stays
  // on one URL.
  size_t hop = 0;
  for (const std::string& block : HeaderBlocks(c_->ReceivedHeaderBlocks())) {
    const std::vector<std::string> lines = BlockLines(block);
    const TUrlParts answered = SplitUrl(hop < hopUrls_.size() ? hopUrls_[hop] : hopUrls_.back());
    cookies_.TakeResponse(lines, CookieTarget(answered), std::time(nullptr));
    // In "HTTP/1.1 302 Found" the blank is at 8, so atoi starts at 9 and reads 302. Without a
    // blank, npos + 1 wraps to 0 and the line is read from its start.
    const int status = lines.empty() ? 0 : std::atoi(lines[0].c_str() + lines[0].find(' ') + 1);
    if (status >= 300 && status < 400) ++hop;
  }
  // A jar that cannot be written only warns; the exit status stays.
  if (!cookies_.Save(o_.cookieJar, std::time(nullptr)) && !Quiet()) {
    std::cerr << "orvane: warning: cannot write cookie jar " << o_.cookieJar << "\n";
  }
}

// Where the final response's Location points, when it was not followed.
std::string TProgram::UnfollowedRedirect(const std::string& url, const std::string& block) const {
  const int status = c_->StatusCode();
  if (status < 300 || status > 399 || (o_.location && !tooManyRedirects_)) return "";
  const std::string location = HeaderValue(*c_->ResponseHeaders(), "Location");
  if (location.empty()) return "";
  std::string combined(url.size() + location.size() + 64, '\0');
  DWORD length = static_cast<DWORD>(combined.size());
  if (!InternetCombineUrlA(url.c_str(), location.c_str(), combined.data(), &length,
                           ICU_NO_ENCODE)) {
    return block.empty() ? "" : location;
  }
  combined.resize(length);
  return combined;
}

// Each path through Conclude calls this once, with its final status. The retry check comes before
// the test for an empty format, so it is asked even without -w.
void TProgram::WriteOut(int status, const std::string& error) {
  if (retryCheck_ && retryCheck_(status)) return;
  if (writeOutFormat_.empty()) return;
  for (const std::string& name : UnknownWriteOutVariables(writeOutFormat_)) {
    std::cerr << "orvane: unknown --write-out variable: '" << name << "'\n";
  }
  const std::string url = redirects_ > 0 ? c_->RedirectUrl() : url_;
  const TUrlParts last = SplitUrl(url);
  const std::string proxy = ProxyInUse();
  TTransferFigures figures;
  figures.httpCode = c_->StatusCode();
  figures.sizeDownload = c_->BodySize();
  figures.timeTotal = std::chrono::duration<double>(TClock::now() - start_).count();
  figures.urlEffective = MaskUrl(url);
  figures.redirects = redirects_;
  figures.exitCode = status;
  figures.errorMessage = error;
  figures.connects = connects_;
  figures.remoteIp = connects_ > 0 ? c_->ServerAddress() : "";
  // The port actually connected to: the proxy's when one is in use, and 0 when no connection was
  // made.
  figures.remotePort = connects_ == 0  ? 0
                       : proxy.empty() ? last.port
                                       : SplitUrl(WithScheme(proxy)).port;
  figures.scheme = last.secure ? "HTTPS" : "HTTP";
  figures.method = c_->Method();
  figures.referer = referer_;
  figures.headerBlock = LastHeaderBlock(c_->ReceivedHeaderBlocks());
  // Needs headerBlock, set just above.
  figures.redirectUrl = UnfollowedRedirect(url, figures.headerBlock);
  // Flushing after each piece keeps the order when the format switches between the two streams.
  for (const TWriteOutPiece& piece : ExpandWriteOut(writeOutFormat_, figures)) {
    (piece.toStderr ? std::cerr : std::cout) << piece.text << std::flush;
  }
}
