/*
 * Decides whether a finished attempt deserves another, and how long to wait before it.
 * RetryReasonFor sorts the exit status and HTTP code into a reason, which NextMilliseconds then
 * uses to decide whether a Retry-After value counts. The doubling wait is kept between calls, so
 * one TRetryWaits has to serve all the attempts of a transfer.
 */
#include "retry_policy.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kCannotConnect = 7;
constexpr int kProxyNotResolved = 5;
constexpr int kHostNotResolved = 6;
constexpr int kHttpError = 22;
constexpr int kTimedOut = 28;
constexpr long kLongestDoublingMs = 10 * 60 * 1000;

bool IsTransientHttp(int code) {
  return code == 408 || code == 429 || code == 500 || code == 502 || code == 503 || code == 504;
}

}  // namespace

TRetryReason RetryReasonFor(int exitStatus, int httpCode, const TRetrySettings& settings) {
  TRetryReason reason = TRetryReason::None;
  if (exitStatus == kTimedOut || exitStatus == kHostNotResolved ||
      exitStatus == kProxyNotResolved) {
    reason = TRetryReason::Timeout;
  } else if (exitStatus == kCannotConnect && settings.connectionRefused) {
    reason = TRetryReason::ConnectionRefused;
  } else if ((exitStatus == 0 || exitStatus == kHttpError) && IsTransientHttp(httpCode)) {
    reason = TRetryReason::Http;
  }
  // Needs a failing exit status: a 404 that completed with status 0 is not retried even with
  // allErrors.
  if (reason == TRetryReason::None && exitStatus != 0 && settings.allErrors) {
    reason = TRetryReason::AllErrors;
  }
  return reason;
}

const char* RetryReasonText(TRetryReason reason) {
  switch (reason) {
    case TRetryReason::AllErrors:
      return "retrying all errors";
    case TRetryReason::Timeout:
      return "timeout";
    case TRetryReason::ConnectionRefused:
      return "connection refused";
    case TRetryReason::Http:
      return "HTTP error";
    case TRetryReason::None:
      break;
  }
  return "";
}

long TRetryWaits::NextMilliseconds(TRetryReason reason, const std::string& retryAfter,
                                   long elapsedMs) {
  long wait = settings_.delaySeconds > 0 ? settings_.delaySeconds * 1000 : doubling_;
  const long after = std::atol(retryAfter.c_str());
  // A Retry-After that does not start with a positive number, such as an HTTP date, leaves the
  // ordinary wait in place.
  if (reason == TRetryReason::Http && after > 0) {
    wait = after * 1000;
    if (settings_.maxTimeSeconds > 0) {
      // With a limit of 60 s and 50 s gone, a Retry-After of 30 is cut to 10 s.
      wait = std::max(0L, std::min(wait, settings_.maxTimeSeconds * 1000 - elapsedMs));
    }
  }
  // Advances even when Retry-After replaced this wait.
  if (settings_.delaySeconds == 0) doubling_ = std::min(doubling_ * 2, kLongestDoublingMs);
  return wait;
}
