// ReceiveTimeout and SendTimeout bound how long a stalled server holds a request; Timeout bounds
// the request's whole time, however the server paces it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "request_support.h"

namespace orvane_test {
namespace {

struct TimedOutcome {
  DWORD lastError = 0;
  int errors = 0;
  std::string body;
  uint64_t bodySize = 0;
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
  outcome.bodySize = c->BodySize();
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

// The drip keeps the receive time-out from firing (a byte every 50 ms, 5 s in all); a silent
// server is held past its deadline by a receive time-out of 30 s. Timeout ends both.
TEST(OrvaneTimeouts, TimeoutEndsTheWholeRequestWhateverTheServerSends) {
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    const TimedOutcome drip = RunToEnd(sync, [](TOrvane& c) {
      c.SetURL(FaultUrl("/drip?bytes=100"));
      c.SetTimeout(300);
    });
    EXPECT_EQ(drip.lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(drip.errors, 1);
    EXPECT_LT(drip.bodySize, 100u);
    const TimedOutcome silent = RunToEnd(sync, [](TOrvane& c) {
      c.SetURL(FaultUrl("/never-answer"));
      c.SetReceiveTimeout(30000);
      c.SetTimeout(300);
    });
    EXPECT_EQ(silent.lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(silent.errors, 1);
  }
}

TEST(OrvaneTimeouts, ARequestThatEndsInTimeIsNotCut) {
  for (const int32_t timeout : {0, -1, 20000}) {
    SCOPED_TRACE(timeout);
    const TimedOutcome drip = RunToEnd(false, [timeout](TOrvane& c) {
      c.SetURL(FaultUrl("/drip?bytes=4"));
      c.SetTimeout(timeout);
    });
    EXPECT_EQ(drip.lastError, ERROR_SUCCESS);
    EXPECT_EQ(drip.body, fixtures::Pattern(0, 4));
  }
}

// A handler that holds the body past the deadline pauses the transfer (the body is larger than
// the layer buffers): the time counts all the same, and the request fails once it is up. The
// request was sent before the handler runs, so the hold outlasts its time.
TEST(OrvaneTimeouts, TimeoutCountsWhileTheApplicationHoldsTheBody) {
  const TimedOutcome held = RunToEnd(true, [](TOrvane& c) {
    c.SetURL(NginxUrl(fixtures::StartNginx().ZeroFile(uint64_t{1} << 30)));
    c.SetTimeout(300);
    c.SetOnDataAvailable(TNotifyEvent([&c](TObject*) {
      if (c.ChunkPosition() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }));
  });
  EXPECT_EQ(held.lastError, ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(held.errors, 1);
  EXPECT_LT(held.bodySize, uint64_t{1} << 30);
}

// The sends again after a 401 belong to the same request: a deadline that passed while the
// handler answered ends the resend.
TEST(OrvaneTimeouts, TimeoutCoversTheSendsAgainAfterA401) {
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    const TimedOutcome resent = RunToEnd(sync, [](TOrvane& c) {
      c.SetURL(HttpbinUrl("/basic-auth/user/passwd"));
      c.SetDefaultUi(false);
      c.SetTimeout(300);
      c.SetOnNeedAuth(TNotifyEvent([&c](TObject*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        c.SetUserName("user");
        c.SetPassword("passwd");
      }));
    });
    EXPECT_EQ(resent.lastError, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(resent.errors, 1);
  }
}

}  // namespace
}  // namespace orvane_test
