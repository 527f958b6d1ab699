// The one way a thread of the layers waits for another: for a condition over state that a mutex
// guards, first spinning briefly without the mutex, then asleep on a condition variable.
//
// A change that may end a wait is made under the waits' mutex and then notified, with the mutex
// held or not. A notification only makes the waits look at their condition again, so a change that
// ends none of them need not notify at all.
//
// The answer a wait waits for usually comes within microseconds, and a sleep and its wake-up cost
// more; so a wait first watches for a notification without the mutex and without sleeping, for a
// bounded while, and only when one comes looks at its condition again. Threads spinning at once
// are bounded for the process (a quarter of the processors): many waiters spinning together would
// take the processors from the threads they wait for, so beyond that a wait sleeps at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include <orvane/export.h>

namespace orvane::windows {

// Used by the layer libraries above this one too, so exported from it (the one internal class
// that is; its header is not installed).
class ORVANE_API ChangeWait {
 public:
  ChangeWait() = default;
  ChangeWait(const ChangeWait&) = delete;
  ChangeWait& operator=(const ChangeWait&) = delete;

  // Returns, with `lock` held, once done() holds; done() is only looked at under the lock.
  template <class Done>
  void Await(std::unique_lock<std::mutex>& lock, Done done) {
    if (done()) return;
    {
      const SpinSlot slot;
      for (int round = 0; slot.Taken() && round < kSpinRounds; ++round) {
        const bool notified = SpinForNotification(lock);
        if (done()) return;
        if (!notified) break;
      }
    }
    wakes_.wait(lock, done);
  }

  // The same, giving up at `deadline` (false), for calls that take a time-out; it does not spin.
  template <class Done>
  bool AwaitUntil(std::unique_lock<std::mutex>& lock,
                  std::chrono::steady_clock::time_point deadline, Done done) {
    return wakes_.wait_until(lock, deadline, done);
  }

  // Waits for the next notification after the call; only for state whose every notification is
  // made under the mutex, so that none can come between the look and the sleep.
  void AwaitNotification(std::unique_lock<std::mutex>& lock) {
    const uint64_t seen = Notifications();
    Await(lock, [&] { return Notifications() != seen; });
  }

  // Something a wait looks at has changed: every wait looks again (NotifyOne: every spinning one,
  // and one of those asleep).
  void NotifyAll() {
    notifications_.fetch_add(1, std::memory_order_release);
    wakes_.notify_all();
  }
  void NotifyOne() {
    notifications_.fetch_add(1, std::memory_order_release);
    wakes_.notify_one();
  }

  uint64_t Notifications() const { return notifications_.load(std::memory_order_acquire); }

#if ORVANE_TEST_SEAMS
  // Tests: runs on a waiting thread, without the mutex, when a spin has seen no notification,
  // just before the mutex is taken again (the window in which a wake-up could be lost). For the
  // whole process; set while no thread waits.
  static void SetSpinEndHookForTesting(std::function<void()> hook);
#endif

 private:
  // A wait looks again after each notification it sees spinning, this many times at most.
  static constexpr int kSpinRounds = 4;

  // One of the spinners the process allows, if one is free.
  class SpinSlot {
   public:
    SpinSlot();
    ~SpinSlot();
    SpinSlot(const SpinSlot&) = delete;
    SpinSlot& operator=(const SpinSlot&) = delete;
    bool Taken() const { return taken_; }

   private:
    const bool taken_;
  };

  // Releases the lock and watches, for a bounded while, for a notification; true when one came.
  // Returns with the lock held again.
  bool SpinForNotification(std::unique_lock<std::mutex>& lock);

  std::condition_variable wakes_;
  std::atomic<uint64_t> notifications_{0};
};

}  // namespace orvane::windows
