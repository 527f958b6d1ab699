#include "stopper.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

constexpr int kEndWatch = SIGUSR1;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, kEndWatch);
  return set;
}

timespec Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

void TStopper::BlockSignals() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TStopper::TStopper(std::function<void()> stop, std::chrono::steady_clock::time_point start,
                   std::chrono::duration<double> max)
    : stop_(std::move(stop)) {
  const bool limited = max.count() > 0;
  const auto deadline =
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(max);
  watcher_ = std::thread([this, deadline, limited] { Watch(deadline, limited); });
}

TStopper::~TStopper() {
  pthread_kill(watcher_.native_handle(), kEndWatch);
  watcher_.join();
}

void TStopper::Watch(std::chrono::steady_clock::time_point deadline, bool limited) {
  const sigset_t set = WatchedSignals();
  for (;;) {
    const timespec left = Remaining(deadline);
    const int signal = limited && reason_ == TReason::None ? sigtimedwait(&set, nullptr, &left)
                                                           : sigwaitinfo(&set, nullptr);
    if (signal == kEndWatch) return;
    if (signal < 0 && errno == EINTR) continue;
    if (reason_ != TReason::None) {
      if (signal == SIGINT || signal == SIGTERM) _exit(130);  // asked twice
      continue;
    }
    reason_ = signal < 0 ? TReason::Deadline : TReason::Interrupted;
    stop_();
  }
}
