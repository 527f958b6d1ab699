// The wait that the message queues, the response channel and the request core share.
#include <orvane/change_wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using orvane::windows::ChangeWait;

namespace {

using namespace std::chrono_literals;

// A hang detector only: a waiter that was woken returns at once.
constexpr auto kHangLimit = 30s;

struct Guarded {
  std::mutex mutex;
  ChangeWait changed;
  bool done = false;

  void Finish() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    changed.NotifyAll();
  }
};

// A change that lands after a spin has given up and before the waiter locks again must still end
// its wait, whether the waiter watches a condition or only the next notification.
TEST(WindowsChangeWait, ChangeBetweenSpinAndSleepEndsTheWait) {
  struct Case {
    const char* name;
    void (*await)(Guarded&, std::unique_lock<std::mutex>&);
  };
  const Case cases[] = {
      {"condition",
       [](Guarded& g, std::unique_lock<std::mutex>& lock) {
         g.changed.Await(lock, [&] { return g.done; });
       }},
      {"next notification",
       [](Guarded& g, std::unique_lock<std::mutex>& lock) { g.changed.AwaitNotification(lock); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Guarded guarded;
    bool hooked = false;
    ChangeWait::SetSpinEndHookForTesting([&] {
      if (!std::exchange(hooked, true)) guarded.Finish();
    });
    auto waiter = std::async(std::launch::async, [&] {
      std::unique_lock lock(guarded.mutex);
      each.await(guarded, lock);
      return guarded.done;
    });
    const bool returned = waiter.wait_for(kHangLimit) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the waiter slept through the change";
    if (!returned) guarded.Finish();
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(hooked) << "the waiter never spun";
    ChangeWait::SetSpinEndHookForTesting({});
  }
}

// Notifications that end no wait only make the waiters look again: each returns once its
// condition holds, also with more waiters than may spin at once (the rest sleep at once).
TEST(WindowsChangeWait, ReturnsOnlyOnceItsConditionHolds) {
  Guarded guarded;
  const int waiters = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::future<bool>> waiting;
  for (int i = 0; i < waiters; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] {
      std::unique_lock lock(guarded.mutex);
      guarded.changed.Await(lock, [&] { return guarded.done; });
      return guarded.done;
    }));
  }
  for (int i = 0; i < 1000; ++i) {
    if (i % 2 == 0) {
      guarded.changed.NotifyAll();
    } else {
      guarded.changed.NotifyOne();
    }
  }
  guarded.Finish();
  for (auto& each : waiting) {
    ASSERT_EQ(each.wait_for(kHangLimit), std::future_status::ready) << "a waiter was not woken";
    EXPECT_TRUE(each.get()) << "a waiter returned before its condition held";
  }
}

TEST(WindowsChangeWait, AwaitUntilAnswersWhetherTheConditionCameFirst) {
  Guarded guarded;
  std::unique_lock lock(guarded.mutex);
  const auto past = std::chrono::steady_clock::now() - 1s;
  EXPECT_FALSE(guarded.changed.AwaitUntil(lock, past, [&] { return guarded.done; }));
  guarded.done = true;
  EXPECT_TRUE(guarded.changed.AwaitUntil(lock, past, [&] { return guarded.done; }));
}

}  // namespace
