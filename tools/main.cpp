// orvane: runs one HTTP or HTTPS request with TOrvane and prints the response.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <uOrvane/uOrvane.h>
#include <vcl/application.h>

#include "options.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailed = 1;

// Splits "user:password" at its first colon.
std::pair<std::string, std::string> Credentials(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return {text, ""};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

void Configure(TOrvane& c, const TOptions& options) {
  c.SetURL(options.url);
  c.SetMethod(options.method);
  for (const auto& line : options.headers) c.RequestHeaders()->Add(line);
  for (const auto& type : options.acceptTypes) c.AcceptTypes()->Add(type);
  if (options.body) c.SetText(*options.body);
  if (!options.user.empty()) {
    const auto [user, password] = Credentials(options.user);
    c.SetUserName(user);
    c.SetPassword(password);
  }
  c.SetProxy(options.proxy);
  c.SetConnectTimeout(options.connectTimeout);
  c.SetDefaultUi(false);
  TInternetFlags flags = c.InternetFlags();
  if (options.insecure)
    flags = flags + TInternetFlags{ifIgnoreCertCnInvalid, ifIgnoreCertDateInvalid};
  if (options.noRedirects) flags.Include(ifNoAutoRedirect);
  c.SetInternetFlags(flags);
}

// Proxy credentials reach a connection only while it is open: they are given when asked for.
void AnswerProxyAuthentication(TOrvane& c, const TOptions& options) {
  if (options.proxyUser.empty()) return;
  c.SetOnNeedProxyAuth(TNotifyEvent([&c, &options](TObject*) {
    const auto [user, password] = Credentials(options.proxyUser);
    c.SetProxyUserName(user);
    c.SetProxyPassword(password);
  }));
}

void ReportProgress(TOrvane& c) {
  auto report = [&c](const char* what, const std::string& detail = "") {
    return TNotifyEvent(
        [what, detail, &c](TObject*) { std::cerr << "* " << what << detail << "\n"; });
  };
  c.SetOnResolvingName(report("resolving"));
  c.SetOnConnectingToServer(TNotifyEvent(
      [&c](TObject*) { std::cerr << "* connecting to " << c.ServerAddress() << "\n"; }));
  c.SetOnConnectedToServer(report("connected"));
  c.SetOnRequestSent(
      TNotifyEvent([&c](TObject*) { std::cerr << "* sent " << c.BytesSent() << " bytes\n"; }));
  c.SetOnRedirect(
      TNotifyEvent([&c](TObject*) { std::cerr << "* redirected to " << c.RedirectUrl() << "\n"; }));
  c.SetOnRequestComplete(TNotifyEvent([&c](TObject*) {
    std::cerr << "* complete: status " << c.StatusCode() << ", " << c.BodySize() << " bytes\n";
  }));
}

// Runs the request; asynchronously, the main thread runs its message loop until the request ends.
bool Run(TOrvane& c, const TOptions& options) {
  if (!options.asynchronous) return c.StartSync();
  const TNotifyEvent reportComplete = c.OnRequestComplete();
  c.SetOnRequestComplete(TNotifyEvent([reportComplete](TObject* sender) {
    reportComplete(sender);
    Application->Terminate();
  }));
  c.SetOnError(TNotifyEvent([](TObject*) { Application->Terminate(); }));
  if (!c.Start(false)) return false;
  Application->Run();
  return c.LastError() == 0 || c.LastError() == ERROR_IO_PENDING;
}

void WriteResponse(const TOrvane& c, const TOptions& options) {
  if (options.includeHeaders) std::cout << c.ResponseHeaders()->Text();
  const auto* body = static_cast<const char*>(c.ResponseBody()->Memory());
  const auto size = static_cast<std::streamsize>(c.ResponseBody()->Size());
  if (options.output.empty()) {
    std::cout.write(body, size);
    std::cout.flush();
    return;
  }
  std::ofstream file(options.output, std::ios::binary);
  file.write(body, size);
  if (!file) throw Exception("cannot write " + options.output);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<TOptions> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "orvane: " << error << "\n" << UsageText;
    return ExitUsage;
  }
  try {
    TForm form(nullptr);  // the main thread is the owner thread: events run here
    auto* c = new TOrvane(&form);
    Configure(*c, *options);
    AnswerProxyAuthentication(*c, *options);
    if (options->verbose) ReportProgress(*c);
    const bool succeeded = Run(*c, *options);
    WriteResponse(*c, *options);
    if (!succeeded) {
      std::cerr << "orvane: the request failed with error " << c->LastError() << ": "
                << c->FormatMessage(c->LastError());
      return ExitFailed;
    }
    return c->StatusCode() >= 400 ? ExitFailed : 0;
  } catch (const std::exception& e) {
    std::cerr << "orvane: " << e.what();
    if (const std::string text = e.what(); text.empty() || text.back() != '\n') std::cerr << "\n";
    return ExitFailed;
  }
}
