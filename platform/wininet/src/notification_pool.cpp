/*
 * Runs queued notifiers on a set of threads that grows and shrinks with demand. Schedule queues a
 * notifier, joins retired threads and may start a new one; Run takes a notifier from the front and
 * calls RunScheduled without the mutex. One mutex guards the queue, the thread lists and the idle
 * count. Live threads are threads_ less retired_, and when all of them are idle and the queue is
 * empty, AwaitIdle returns.
 */
#include "notification_pool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "notifier.h"

namespace wininet {
namespace {

// Threads are added while every thread is busy in a callback, up to this many; beyond the kept
// ones, a thread idle for kIdleRetirement ends.
constexpr size_t kMaxThreads = 4096;
constexpr size_t kKeptThreads = 4;
constexpr auto kIdleRetirement = std::chrono::seconds(10);
// Named, so a look at the process tells them from the threads that come and go.
constexpr char kThreadName[] = "inet-notify";

}  // namespace

NotificationPool& NotificationPool::Instance() {
  static NotificationPool pool;
  return pool;
}

NotificationPool::NotificationPool() = default;

NotificationPool::~NotificationPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void NotificationPool::Schedule(std::shared_ptr<Notifier> notifier) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(notifier));
    JoinRetired();
    AddThreadIfAllBusy();
  }
  ready_.notify_one();
}

void NotificationPool::AwaitIdle() {
  std::unique_lock lock(mutex_);
  idle_changed_.wait(
      lock, [this] { return queue_.empty() && idle_ == threads_.size() - retired_.size(); });
}

void NotificationPool::AddThreadIfAllBusy() {
  // Idle threads are weighed against queued work, since a woken thread counts as idle until it
  // takes its item: with one idle and two queued, a thread is added.
  if (idle_ >= queue_.size() || threads_.size() - retired_.size() >= kMaxThreads) return;
  threads_.emplace_back([this] { Run(); });
  // Counted here and not in Run, so the next Schedule already sees the new thread as available.
  ++idle_;
}

void NotificationPool::JoinRetired() {
  for (const std::thread::id id : retired_) {
    const auto found = std::find_if(threads_.begin(), threads_.end(),
                                    [&](const std::thread& t) { return t.get_id() == id; });
    // Joining under the mutex cannot deadlock: a retired thread listed itself while holding it and
    // does not take it again.
    found->join();
    threads_.erase(found);
  }
  retired_.clear();
}

void NotificationPool::Run() {
  pthread_setname_np(pthread_self(), kThreadName);
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto ready = [this] { return stopping_ || !queue_.empty(); };
    if (!ready_.wait_for(lock, kIdleRetirement, ready)) {
      if (threads_.size() - retired_.size() <= kKeptThreads) continue;
      --idle_;
      retired_.push_back(std::this_thread::get_id());
      return;
    }
    // Checked before the queue, so work still queued at shutdown is dropped.
    if (stopping_) return;
    std::shared_ptr<Notifier> notifier = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    lock.unlock();
    notifier->RunScheduled();
    // Drops the reference before relocking, so a notifier that dies here is not destroyed under
    // the pool's mutex.
    notifier.reset();
    lock.lock();
    ++idle_;
    if (queue_.empty() && idle_ == threads_.size() - retired_.size()) idle_changed_.notify_all();
  }
}

}  // namespace wininet
