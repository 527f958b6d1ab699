// --retry: curl's transient failures and its waits.
#include <gtest/gtest.h>

#include "retry_policy.h"

namespace {

TEST(OrvaneRetryPolicy, TakesCurlsTransientFailures) {
  const TRetrySettings plain{.count = 1};
  const TRetrySettings refused{.count = 1, .connectionRefused = true};
  const TRetrySettings all{.count = 1, .allErrors = true};
  struct Case {
    int status;
    int http;
    // A reference, so the settings must outlive the table; here they are locals declared before
    // it.
    const TRetrySettings& settings;
    TRetryReason reason;
  };
  // The response code can decide even when the status is 22, as with 504. Not all 5xx codes count,
  // since 501 gives None. allErrors needs a failed status: 404 with status 0 is not retried, 404
  // with 22 is.
  const Case cases[] = {
      {28, 0, plain, TRetryReason::Timeout},
      {6, 0, plain, TRetryReason::Timeout},
      {5, 0, plain, TRetryReason::Timeout},
      {7, 0, plain, TRetryReason::None},
      {7, 0, refused, TRetryReason::ConnectionRefused},
      {0, 503, plain, TRetryReason::Http},
      {22, 504, plain, TRetryReason::Http},
      {0, 408, plain, TRetryReason::Http},
      {0, 429, plain, TRetryReason::Http},
      {0, 501, plain, TRetryReason::None},
      {0, 404, all, TRetryReason::None},
      {22, 404, plain, TRetryReason::None},
      {22, 404, all, TRetryReason::AllErrors},
      {56, 0, all, TRetryReason::AllErrors},
      {0, 200, all, TRetryReason::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RetryReasonFor(c.status, c.http, c.settings), c.reason) << c.status << " " << c.http;
  }
}

TEST(OrvaneRetryPolicy, WaitsDoubleFromASecondOrAsTold) {
  TRetryWaits doubling(TRetrySettings{.count = 20});
  EXPECT_EQ(doubling.NextMilliseconds(TRetryReason::Timeout, "", 0), 1000);
  EXPECT_EQ(doubling.NextMilliseconds(TRetryReason::Timeout, "", 0), 2000);
  // For an Http failure the server's own wait, in seconds, replaces the doubled one.
  EXPECT_EQ(doubling.NextMilliseconds(TRetryReason::Http, "7", 0), 7000);
  // Twelve more doublings from a few seconds go well past the ceiling of 600000 ms, or ten
  // minutes.
  for (int i = 0; i < 12; ++i) doubling.NextMilliseconds(TRetryReason::Timeout, "", 0);
  EXPECT_EQ(doubling.NextMilliseconds(TRetryReason::Timeout, "", 0), 600000);
  // A set delay is used each time without doubling, and the server's wait is ignored unless the
  // reason is Http.
  TRetryWaits fixed(TRetrySettings{.count = 3, .delaySeconds = 3, .maxTimeSeconds = 10});
  EXPECT_EQ(fixed.NextMilliseconds(TRetryReason::Timeout, "", 0), 3000);
  EXPECT_EQ(fixed.NextMilliseconds(TRetryReason::Timeout, "100", 0), 3000);
  // The 100 seconds asked for are cut to what the total allows: 10000 ms less the 4000 already
  // spent leaves 6000.
  EXPECT_EQ(fixed.NextMilliseconds(TRetryReason::Http, "100", 4000), 6000);
}

}  // namespace
