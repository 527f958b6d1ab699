// Kept connections as an application meets them: bytes that arrive on an idle one, a reused one
// that dies under a request, a redirect on a kept proxy tunnel. Each case runs in both modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "request_support.h"

namespace orvane_test {
namespace {

enum class Mode { kSync, kAsync };

struct Result {
  bool succeeded = false;
  DWORD error = 0;
  int32_t status = 0;
  std::string body;
  int errors = 0;
  int completions = 0;
  int redirects = 0;
};

// One component whose requests are sent one after the other, counting the events of each.
class Sender {
 public:
  explicit Sender(Mode mode) : mode_(mode) {
    c->SetRaiseExceptions(false);
    c->SetDefaultUi(false);
    c->SetOnError(TNotifyEvent([this](TObject*) { ++result_.errors; }));
    c->SetOnRequestComplete(TNotifyEvent([this](TObject*) { ++result_.completions; }));
    c->SetOnRedirect(TNotifyEvent([this](TObject*) { ++result_.redirects; }));
  }

  Result Send() {
    result_ = Result{};
    if (mode_ == Mode::kAsync) {
      EXPECT_TRUE(c->Start(false));
      EXPECT_TRUE(PumpUntil([&] { return result_.completions > 0 || result_.errors > 0; }));
      result_.succeeded = c->LastError() == 0;
    } else {
      result_.succeeded = c->StartSync();
    }
    result_.error = c->LastError();
    result_.status = c->StatusCode();
    result_.body = BodyOf(*c);
    c->Stop();
    Application->ProcessMessages();
    return result_;
  }

  TForm form{nullptr};
  TOrvane* c = new TOrvane(&form);

 private:
  const Mode mode_;
  Result result_;
};

const char* ModeName(Mode mode) {
  return mode == Mode::kSync ? "sync" : "async";
}

constexpr Mode kModes[] = {Mode::kSync, Mode::kAsync};

// A request target of its own for each run, so that a run counts only its own requests.
std::string UniqueQuery(const std::string& tag) {
  static int runs = 0;
  return "?" + tag + "-" + std::to_string(++runs);
}

size_t TimesReceived(const std::string& request_line_start) {
  const std::vector<std::string> received = fixtures::StartFaultServer().Received();
  return static_cast<size_t>(std::count_if(
      received.begin(), received.end(),
      [&](const std::string& request) { return request.starts_with(request_line_start); }));
}

// After the first response has ended, the server writes more on the idle connection: a whole
// response, or bytes that are none. They answer nothing; the next request goes out on a new
// connection (the first request on it, as the server counts).
TEST(KeptConnection, BytesArrivingOnAnIdleConnectionAreNotTheNextResponse) {
  for (const char* path : {"/then-stray-response", "/then-stray-garbage"}) {
    for (Mode mode : kModes) {
      SCOPED_TRACE(std::string(path) + ", " + ModeName(mode));
      Sender sender(mode);
      sender.c->SetURL(FaultUrl(path));
      ASSERT_EQ(sender.Send().body, "hello");
      fixtures::StartFaultServer().SendHeldBytes();
      sender.c->SetURL(FaultUrl("/keepalive-count"));
      const Result next = sender.Send();
      EXPECT_TRUE(next.succeeded) << next.error;
      EXPECT_EQ(next.status, 200);
      EXPECT_EQ(next.body, "1");
      EXPECT_EQ(next.errors, 0);
    }
  }
}

struct ResendCase {
  const char* method;
  const char* header;  // "" for none
  bool resent;         // sent again on a new connection, whose answer is the result
};

// The server reads the request on the kept connection and closes it without an answer. Only a
// request that may be repeated goes out again; any other fails, and the application decides.
TEST(KeptConnection, ARequestThatIsNotIdempotentIsSentAtMostOnce) {
  const ResendCase cases[] = {
      {"POST", "", false},
      {"POST", "Idempotency-Key: 8e2f", true},
      {"POST", "X-Idempotency-Key: 8e2f", true},
      {"PATCH", "", false},
      {"GET", "", true},
      {"PUT", "", true},
  };
  for (const ResendCase& row : cases) {
    for (Mode mode : kModes) {
      SCOPED_TRACE(std::string(row.method) + " " + row.header + ", " + ModeName(mode));
      Sender sender(mode);
      sender.c->SetURL(FaultUrl("/close-on-reuse"));
      ASSERT_EQ(sender.Send().body, "ok");  // the connection the request will reuse
      const std::string target = "/close-on-reuse" + UniqueQuery(row.method);
      sender.c->SetURL(FaultUrl(target));
      sender.c->SetMethod(row.method);
      if (*row.header != '\0') sender.c->RequestHeaders()->Add(row.header);
      if (std::string(row.method) != "GET") sender.c->SetText("payload");
      const Result reused = sender.Send();
      const size_t times = TimesReceived(std::string(row.method) + " " + target + " ");
      if (row.resent) {
        EXPECT_TRUE(reused.succeeded) << reused.error;
        EXPECT_EQ(reused.status, 200);
        EXPECT_EQ(reused.completions, 1);
        EXPECT_EQ(times, 2u);
      } else {
        EXPECT_FALSE(reused.succeeded);
        EXPECT_EQ(reused.error, DWORD{ERROR_INTERNET_CONNECTION_ABORTED});
        EXPECT_EQ(reused.errors, 1);
        EXPECT_EQ(reused.completions, 0);
        EXPECT_EQ(times, 1u);
      }
    }
  }
}

// The second https request through the proxy goes over the kept tunnel; its redirect is followed
// as the first request's would be, to https and to http.
TEST(KeptConnection, ARedirectOnAKeptProxyTunnelIsFollowed) {
  const auto& squid = fixtures::StartSquid();
  const auto& nginx = fixtures::StartNginx();
  const std::string origin = "https://localhost:" + std::to_string(nginx.https_port);
  for (const char* redirect : {"/status/302", "/to-http"}) {
    for (Mode mode : kModes) {
      SCOPED_TRACE(std::string(redirect) + ", " + ModeName(mode));
      Sender sender(mode);
      sender.c->SetProxy(squid.host + ":" + std::to_string(squid.port));
      sender.c->SetURL(origin + nginx.File(1));
      ASSERT_TRUE(sender.Send().succeeded);
      sender.c->SetURL(origin + redirect);
      const Result redirected = sender.Send();
      EXPECT_TRUE(redirected.succeeded) << redirected.error;
      EXPECT_EQ(redirected.redirects, 1);
      EXPECT_EQ(redirected.status, 200);
      EXPECT_EQ(redirected.body, fixtures::Pattern(0, 1));
    }
  }
}

}  // namespace
}  // namespace orvane_test
