// Ends a running request from outside: Ctrl-C (SIGINT), SIGTERM, or the -m deadline. A watcher
// thread waits for them and calls the stop function; a second Ctrl-C ends the program at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class TStopper {
 public:
  enum class TReason { None, Interrupted, Deadline };

  // Blocks the signals the watcher takes, in the calling thread and in the threads it creates
  // later: call first in main, before any thread starts.
  static void BlockSignals();

  // deadline: none when max is zero.
  TStopper(std::function<void()> stop, std::chrono::steady_clock::time_point start,
           std::chrono::duration<double> max);
  ~TStopper();  // ends the watcher; a stop under way finishes first
  TStopper(const TStopper&) = delete;
  TStopper& operator=(const TStopper&) = delete;

  TReason Reason() const { return reason_; }

 private:
  void Watch(std::chrono::steady_clock::time_point deadline, bool limited);

  const std::function<void()> stop_;
  std::atomic<TReason> reason_ = TReason::None;
  std::thread watcher_;
};
