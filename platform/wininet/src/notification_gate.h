// Tests: holds chosen status notifications on the thread that delivers them, just before the
// callback runs, until the test lets them go. A test arms a catch ("the next request-complete of
// handle H"), waits until a notification is held by it, acts, releases it, and may wait until
// its callback has returned; so an order between the library's threads and the caller's is made,
// not hoped for. Installed only while a test's gate object lives; without one, a delivery costs
// one atomic load. Built only with ORVANE_TEST_SEAMS (the test build): otherwise deliveries do not
// consult it at all.
//
// The test's waits keep processing messages sent to the waiting thread, so an owner thread may
// wait for a notification whose handlers are sent to it; one thread at a time waits in them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "wininet.h"

namespace wininet {

class NotificationGate {
 public:
  // What a catch takes: the `skip`-th notification after arming (0: the next) of `status`
  // whose handle is `handle` (nullptr: any handle).
  struct Rule {
    DWORD status = 0;
    HINTERNET handle = nullptr;
    int skip = 0;
    bool hold = true;  // false: let it pass, only mark it
  };
  using Catch = size_t;

  // Installs this gate for the process (one at a time).
  NotificationGate();
  // Uninstalls it and releases whatever it holds.
  ~NotificationGate();
  NotificationGate(const NotificationGate&) = delete;
  NotificationGate& operator=(const NotificationGate&) = delete;

  Catch Arm(Rule rule);
  // Waits until the catch has taken its notification; answers the handle it came for.
  HINTERNET AwaitHeld(Catch which);
  void Release(Catch which);
  // Waits until the callback of the caught notification has returned.
  void AwaitPassed(Catch which);
  // Release, then AwaitPassed.
  void Pass(Catch which);

  class State;

  // The notifier's side: made just before a callback runs, holding the thread while a catch
  // holds the notification; destroyed when the callback has returned.
  class Passage {
   public:
    Passage(HINTERNET handle, DWORD status);
    ~Passage();
    Passage(const Passage&) = delete;
    Passage& operator=(const Passage&) = delete;

   private:
    std::shared_ptr<State> state_;
    std::vector<Catch> taken_;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace wininet
