// ReceiveTimeout and SendTimeout bound how long a stalled server holds a request.
#include <gtest/gtest.h>

#include <functional>

#include "request_support.h"

namespace orvane_test {
namespace {

struct TimedOutcome {
  DWORD lastError = 0;
  int errors = 0;
  std::string body;
};

// Runs the configured request to its end in the mode asked, RaiseExceptions off.
TimedOutcome RunToEnd(bool sync, const std::function<void(TOrvane&)>& configure) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetRaiseExceptions(false);
  TimedOutcome outcome;
  TCountingHandler complete;
  c->SetOnRequestComplete(complete.Event());
  c->SetOnError(TNotifyEvent([&](TObject*) { ++outcome.errors; }));
  configure(*c);
  if (sync) {
    c->Start(true);
  } else {
    c->Start(false);
    EXPECT_TRUE(PumpUntil([&] { return outcome.errors > 0 || complete.calls > 0; }));
  }
  outcome.lastError = c->LastError();
  outcome.body = BodyOf(*c);
  c->Stop();
  return outcome;
}

TEST(OrvaneTimeouts, AStalledServerEndsTheRequestWithTheTimeoutCode) {
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    const TimedOutcome silent = RunToEnd(sync, [](TOrvane& c) {
      c.SetURL(FaultUrl("/never-answer"));
      c.SetReceiveTimeout(300);
    });
    EXPECT_EQ(silent.lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(silent.errors, 1);
    const TimedOutcome notReading = RunToEnd(sync, [](TOrvane& c) {
      c.SetURL(FaultUrl("/never-read"));
      c.SetMethod("POST");
      c.SetSendTimeout(300);
      const std::string body(32 << 20, 'b');  // more than the socket buffers hold
      c.RequestBody()->Write(body.data(), static_cast<int64_t>(body.size()));
    });
    EXPECT_EQ(notReading.lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(notReading.errors, 1);
  }
}

// The drip sends a byte every 50 ms: a shorter ReceiveTimeout ends it, the default does not.
TEST(OrvaneTimeouts, ReceiveTimeoutIsAppliedToTheRequest) {
  const std::pair<int32_t, DWORD> cases[] = {
      {10, ERROR_INTERNET_TIMEOUT}, {0, ERROR_SUCCESS}, {DefaultTransferTimeout, ERROR_SUCCESS}};
  for (const auto& [timeout, error] : cases) {
    SCOPED_TRACE(timeout);
    const TimedOutcome drip = RunToEnd(true, [timeout = timeout](TOrvane& c) {
      c.SetURL(FaultUrl("/drip?bytes=4"));
      c.SetReceiveTimeout(timeout);
    });
    EXPECT_EQ(drip.lastError, error);
    if (error == ERROR_SUCCESS) {
      EXPECT_EQ(drip.body, fixtures::Pattern(0, 4));
    }
  }
}

}  // namespace
}  // namespace orvane_test
