// The notification threads of asynchronous sessions: threads that deliver the queued
// notifications of handles, one handle at a time each (a handle's strand: its notifications run in
// order, never two at once, on whichever thread takes it), so a slow callback holds up only its
// own handle. A thread is added whenever work is queued and every thread is busy in a callback
// (a request's whole read may run inside one, and its handlers may block), up to a high cap;
// threads beyond a few retire after an idle while.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wininet {

class Notifier;

class NotificationPool {
 public:
  static NotificationPool& Instance();
  ~NotificationPool();

  // Queues a notifier whose notifications are waiting; a thread calls its RunScheduled.
  void Schedule(std::shared_ptr<Notifier> notifier);
  // Waits until every queued notification has been delivered and no thread is in a callback
  // (for a test process about to exit: what is still queued at exit is never delivered).
  void AwaitIdle();

 private:
  NotificationPool();
  void Run();
  void AddThreadIfAllBusy();
  // Joins the threads that retired (each is about to return).
  void JoinRetired();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_changed_;
  std::deque<std::shared_ptr<Notifier>> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace wininet
