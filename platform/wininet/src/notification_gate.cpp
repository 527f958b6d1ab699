/*
 * Stops a delivering thread at a chosen notification until a test lets it go. A Passage made
 * around a callback looks up the installed State and calls Before, which matches the notification
 * against the armed catches and blocks while one holds it; the Passage's destructor calls After.
 * The test's calls go to the same State, whose mutex guards the entries. Changes wake delivering
 * threads through a condition variable and the waiting test through an event. Both sides share
 * ownership of the State, so a callback still running can finish after the gate is gone.
 */
#include "notification_gate.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace wininet {

class NotificationGate::State {
 public:
  State() : changed_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~State() { CloseHandle(changed_); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // A catch is an index into entries_. Entries are not removed, so it stays valid for the State's
  // life.
  Catch Arm(Rule rule) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{rule});
    return entries_.size() - 1;
  }

  HINTERNET AwaitHeld(Catch which) {
    // Anything past Armed will do, so this also returns for a catch that does not hold, or that
    // has already passed.
    AwaitPumping([&] { return entries_.at(which).phase != Phase::Armed; });
    std::lock_guard lock(mutex_);
    return entries_[which].caught;
  }

  void AwaitPassed(Catch which) {
    AwaitPumping([&] { return entries_.at(which).phase == Phase::Passed; });
  }

  void Release(Catch which) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_.at(which);
    // Releasing a catch that is still Armed has no effect: it will hold its notification when that
    // comes.
    if (entry.phase == Phase::Held) entry.phase = Phase::Released;
    Changed();
  }

  void ReleaseAll() {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.phase == Phase::Held) entry.phase = Phase::Released;
    }
    Changed();
  }

  std::vector<Catch> Before(HINTERNET handle, DWORD status) {
    std::unique_lock lock(mutex_);
    std::vector<Catch> taken;
    for (Catch which = 0; which < entries_.size(); ++which) {
      Entry& entry = entries_[which];
      const bool matches = entry.phase == Phase::Armed && entry.rule.status == status &&
                           (entry.rule.handle == nullptr || entry.rule.handle == handle);
      // Only matching notifications use up the skip: with skip 2, two go by and the third is
      // taken. One notification may be taken by several catches.
      if (!matches || entry.rule.skip-- > 0) continue;
      entry.caught = handle;
      entry.phase = entry.rule.hold ? Phase::Held : Phase::Released;
      taken.push_back(which);
    }
    if (taken.empty()) return taken;
    Changed();
    released_.wait(lock, [&] {
      // Looks entries up by index again, because Arm may grow the vector while this thread waits.
      return std::none_of(taken.begin(), taken.end(),
                          [&](Catch which) { return entries_[which].phase == Phase::Held; });
    });
    return taken;
  }

  void After(const std::vector<Catch>& taken) {
    std::lock_guard lock(mutex_);
    for (Catch which : taken) entries_[which].phase = Phase::Passed;
    Changed();
  }

 private:
  enum class Phase { Armed, Held, Released, Passed };
  struct Entry {
    Rule rule;
    Phase phase = Phase::Armed;
    HINTERNET caught = nullptr;
  };

  // Under mutex_.
  void Changed() {
    SetEvent(changed_);
    released_.notify_all();
  }

  template <class Done>
  void AwaitPumping(Done done) {
    for (;;) {
      {
        // Testing and resetting under the mutex loses no change: one made after the unlock sets
        // the event again, and the wait returns at once.
        std::lock_guard lock(mutex_);
        if (done()) return;
        ResetEvent(changed_);
      }
      HANDLE changed = changed_;
      MsgWaitForMultipleObjects(1, &changed, FALSE, INFINITE, 0);
    }
  }

  std::mutex mutex_;
  std::condition_variable released_;  // held threads wait on it
  const HANDLE changed_;  // manual reset: set on every change, reset by the test before it waits
  std::vector<Entry> entries_;
};

namespace {

// The installed gate's state; read under `installing` once `any_installed` says there is one.
std::atomic<bool> any_installed{false};
std::mutex installing;
std::shared_ptr<NotificationGate::State> installed;

}  // namespace

NotificationGate::NotificationGate() : state_(std::make_shared<State>()) {
  std::lock_guard lock(installing);
  if (installed) throw std::logic_error("a notification gate is installed already");
  installed = state_;
  any_installed = true;
}

NotificationGate::~NotificationGate() {
  {
    // Uninstalled before the release, so that deliveries looking for a gate from here on find
    // none.
    std::lock_guard lock(installing);
    installed.reset();
    any_installed = false;
  }
  state_->ReleaseAll();
}

NotificationGate::Catch NotificationGate::Arm(Rule rule) {
  return state_->Arm(rule);
}
HINTERNET NotificationGate::AwaitHeld(Catch which) {
  return state_->AwaitHeld(which);
}
void NotificationGate::Release(Catch which) {
  state_->Release(which);
}
void NotificationGate::AwaitPassed(Catch which) {
  state_->AwaitPassed(which);
}
void NotificationGate::Pass(Catch which) {
  Release(which);
  AwaitPassed(which);
}

NotificationGate::Passage::Passage(HINTERNET handle, DWORD status) {
  if (!any_installed.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(installing);
    // The flag is only a quick test; the pointer may have been cleared since, hence the null check
    // below.
    state_ = installed;
  }
  if (state_) taken_ = state_->Before(handle, status);
}

NotificationGate::Passage::~Passage() {
  if (state_ && !taken_.empty()) state_->After(taken_);
}

}  // namespace wininet
