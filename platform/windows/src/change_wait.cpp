#include <orvane/change_wait.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace orvane::windows {
namespace {

// About 50 microseconds of pauses, then yields to a thread that may need this processor (a
// response's headers often come only then: with 20 yields, small synchronous requests took a
// tenth longer).
constexpr int kPauses = 2000;
constexpr int kYields = 200;

std::atomic<int> spinners{0};
const int max_spinners = std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 4));

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

#if ORVANE_TEST_SEAMS
std::function<void()> spin_end_for_testing;
#endif

}  // namespace

ChangeWait::SpinSlot::SpinSlot()
    : taken_(spinners.fetch_add(1, std::memory_order_relaxed) < max_spinners) {}

ChangeWait::SpinSlot::~SpinSlot() {
  spinners.fetch_sub(1, std::memory_order_relaxed);
}

bool ChangeWait::SpinForNotification(std::unique_lock<std::mutex>& lock) {
  const uint64_t seen = Notifications();
  lock.unlock();
  bool notified = false;
  for (int i = 0; i < kPauses + kYields && !notified; ++i) {
    if (i < kPauses) {
      Pause();
    } else {
      std::this_thread::yield();
    }
    notified = Notifications() != seen;
  }
#if ORVANE_TEST_SEAMS
  if (!notified && spin_end_for_testing) spin_end_for_testing();
#endif
  lock.lock();
  return notified;
}

#if ORVANE_TEST_SEAMS
void ChangeWait::SetSpinEndHookForTesting(std::function<void()> hook) {
  spin_end_for_testing = std::move(hook);
}
#endif

}  // namespace orvane::windows
