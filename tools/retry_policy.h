// --retry: which failed transfers are tried again, and how long to wait first, by curl's rules.
#pragma once

#include <optional>
#include <string>

struct TRetrySettings {
  long count = 0;           // --retry: attempts after the first
  long delaySeconds = 0;    // --retry-delay: a fixed wait; 0 for the doubling one from 1 s
  long maxTimeSeconds = 0;  // --retry-max-time: no retry once this long since the first began
  bool connectionRefused = false;  // --retry-connrefused
  bool allErrors = false;          // --retry-all-errors
};

enum class TRetryReason { None, AllErrors, Timeout, ConnectionRefused, Http };

// A time-out or a name that did not resolve; a refused connection with --retry-connrefused; an
// HTTP 408, 429, 500, 502, 503 or 504 (completed, or failed by -f); with --retry-all-errors any
// other failure.
TRetryReason RetryReasonFor(int exitStatus, int httpCode, const TRetrySettings& settings);

// "HTTP error", "timeout", ... as the warning names the reason.
const char* RetryReasonText(TRetryReason reason);

// The waits between attempts: 1 s doubling up to 10 minutes, or --retry-delay; an HTTP answer's
// Retry-After seconds take the place of one, kept within --retry-max-time.
class TRetryWaits {
 public:
  explicit TRetryWaits(const TRetrySettings& settings) : settings_(settings) {}
  long NextMilliseconds(TRetryReason reason, const std::string& retryAfter, long elapsedMs);

 private:
  const TRetrySettings settings_;
  long doubling_ = 1000;
};
