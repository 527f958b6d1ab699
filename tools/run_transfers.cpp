#include "run_transfers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <list>
#include <memory>

#include <vcl/application.h>

#include "failure.h"
#include "several_urls.h"

namespace {

using TClock = TProgram::TClock;

// A password asked for once serves the later attempts and URLs too.
void KeepCredentials(const TProgram& done, TOptions& transfer) {
  if (const auto& server = done.ServerCredentials()) {
    transfer.user = server->user + ":" + server->password;
  }
  if (const auto& proxy = done.ProxyCredentials()) {
    transfer.proxyUser = proxy->user + ":" + proxy->password;
  }
}

// Waits, unless Ctrl-C or SIGTERM comes first (false then): they are blocked in every thread, so
// they wait here to be taken.
bool WaitUnlessInterrupted(long milliseconds) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
  int taken;
  while ((taken = sigtimedwait(&signals, nullptr, &wait)) < 0 && errno == EINTR) {
  }
  return taken < 0;
}

long MillisecondsSince(TClock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}

// One URL's transfer with its retries; the credentials it resolved stay in `transfer`.
int RunWithRetries(TOptions& transfer, TClock::time_point start) {
  const TRetrySettings& settings = transfer.retry;
  const TClock::time_point first = start;
  TRetryWaits waits(settings);
  for (long left = settings.count;; --left) {
    TProgram attempt(transfer, start);
    std::optional<TRetryReason> reason;
    const auto decide = [&](int status) {
      const bool inTime =
          settings.maxTimeSeconds == 0 || MillisecondsSince(first) < settings.maxTimeSeconds * 1000;
      if (!reason) {
        reason = left > 0 && inTime ? RetryReasonFor(status, attempt.StatusCode(), settings)
                                    : TRetryReason::None;
      }
      return *reason != TRetryReason::None;
    };
    attempt.SetRetryCheck(decide);
    const int status = attempt.Run();
    KeepCredentials(attempt, transfer);
    if (!decide(status)) return status;
    const long wait = waits.NextMilliseconds(*reason, attempt.ResponseHeader("Retry-After"),
                                             MillisecondsSince(first));
    if (!transfer.silent) {
      std::cerr << "orvane: warning: problem (" << RetryReasonText(*reason) << "): will retry in "
                << wait / 1000 << " seconds, " << left << " retries left\n";
    }
    // The next attempt starts the file again, as curl does.
    if (!attempt.OutputFile().empty()) truncate(attempt.OutputFile().c_str(), 0);
    if (!WaitUnlessInterrupted(wait)) return exit_status::Interrupted;
    transfer.continuing = true;
    start = TClock::now();
  }
}

// The internet layer's name settings, the process's own: set once for every transfer of the run.
bool ApplyNameSettings(const TOptions& options) {
  for (const std::string& entry : options.resolve) {
    if (!InternetSetOptionA(nullptr, INTERNET_OPTION_RESOLVE_HOST, const_cast<char*>(entry.data()),
                            static_cast<DWORD>(entry.size()))) {
      std::cerr << "orvane: (" << exit_status::BadOptionSyntax << ") --resolve " << entry
                << ": expected HOST:PORT:ADDRESS\n";
      return false;
    }
  }
  DWORD family = options.addressFamily;
  return InternetSetOptionA(nullptr, INTERNET_OPTION_ADDRESS_FAMILY, &family, sizeof family);
}

// -Z: up to parallelMax transfers at once on the owner thread's loop; each concludes as it ends.
// The status is the first failure's, as curl's; Ctrl-C stops them all.
int RunInParallel(std::vector<TOptions>& transfers, size_t most) {
  std::list<std::unique_ptr<TProgram>> running;
  size_t next = 0;
  int status = exit_status::Ok;
  bool interrupted = false;
  while (true) {
    while (!interrupted && running.size() < most && next < transfers.size()) {
      transfers[next].asynchronous = true;
      running.push_back(std::make_unique<TProgram>(transfers[next++], TClock::now()));
      running.back()->Begin();
    }
    if (running.empty()) return status;
    bool ended = false;
    for (auto it = running.begin(); it != running.end();) {
      if (!(*it)->Ended()) {
        ++it;
        continue;
      }
      ended = true;
      const int done = (*it)->End();
      if (status == exit_status::Ok) status = done;
      it = running.erase(it);
      if (done == exit_status::Interrupted && !interrupted) {
        interrupted = true;
        for (const auto& other : running) other->Interrupt();
      }
    }
    if (!ended) Application->HandleMessage();
  }
}

}  // namespace

int RunTransfers(const TOptions& options, TClock::time_point start) {
  if (options.outputs.size() > options.urls.size() && !options.silent) {
    std::cerr << "orvane: warning: more -o and -O options than URLs\n";
  }
  if (!ApplyNameSettings(options)) return exit_status::BadOptionSyntax;
  std::vector<TOptions> transfers = TransfersOf(options);
  if (options.parallel) return RunInParallel(transfers, static_cast<size_t>(options.parallelMax));
  int status = exit_status::Ok;
  for (size_t i = 0; i < transfers.size(); ++i) {
    status = RunWithRetries(transfers[i], i > 0 ? TClock::now() : start);
    // Ctrl-C ends the whole command line.
    if (status == exit_status::Interrupted) break;
    for (size_t later = i + 1; later < transfers.size(); ++later) {
      transfers[later].user = transfers[i].user;
      transfers[later].proxyUser = transfers[i].proxyUser;
    }
  }
  return status;
}
