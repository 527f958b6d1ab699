/*
 * Queues a handle's status notifications and hands them to its callback in order. The Push methods
 * pack the status data into bytes and end in Push, which appends under the mutex. For an
 * asynchronous handle Push also schedules the notifier on the pool, which calls RunScheduled; for
 * a synchronous one a thread calls DeliverPending. The delivering_ flag lets one thread at a time
 * drain the queue, and the mutex is released around each callback, so a callback may queue more.
 */
#include "notifier.h"

#include <cstring>
#include <limits>

#if ORVANE_TEST_SEAMS
#include "notification_gate.h"
#endif
#include "notification_pool.h"

namespace wininet {
namespace {

// One pool turn delivers at most this many notifications of a handle, then lets others run.
constexpr int kBatch = 32;

std::vector<unsigned char> BytesOf(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace

Notifier::Notifier(DWORD_PTR context, INTERNET_STATUS_CALLBACK callback, bool async)
    : context_(context), callback_(callback), async_(async) {}

bool Notifier::Wanted() const {
  const INTERNET_STATUS_CALLBACK callback = callback_.load();
  return context_ != 0 && callback != nullptr && callback != INTERNET_INVALID_STATUS_CALLBACK;
}

void Notifier::PushStatus(DWORD status) {
  Push(Notification{status, {}, {}}, false);
}

void Notifier::PushText(DWORD status, std::string_view text) {
  // Push tests this again; asking first spares the copy when nobody listens.
  if (!Wanted()) return;
  std::vector<unsigned char> info(text.begin(), text.end());
  // The terminator is part of the reported length: "abc" arrives with length 4.
  info.push_back('\0');
  Push(Notification{status, std::move(info), {}}, false);
}

void Notifier::PushDword(DWORD status, DWORD value) {
  if (!Wanted()) return;
  Push(Notification{status, BytesOf(&value, sizeof value), {}}, false);
}

void Notifier::PushReceived(DWORD count) {
  if (!Wanted()) return;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Only into a body's count: the headers' RESPONSE_RECEIVED keeps its own.
    if (!queue_.empty() && queue_.back().bodyCount) {
      DWORD queued = 0;
      std::memcpy(&queued, queue_.back().info.data(), sizeof queued);
      // 1500 bytes after a queued 3000 make it 4500. Where the sum would not fit a DWORD, a new
      // pair of notifications is queued instead.
      if (queued <= std::numeric_limits<DWORD>::max() - count) {
        queued += count;
        std::memcpy(queue_.back().info.data(), &queued, sizeof queued);
        return;
      }
    }
  }
  PushStatus(INTERNET_STATUS_RECEIVING_RESPONSE);
  Push(Notification{INTERNET_STATUS_RESPONSE_RECEIVED, BytesOf(&count, sizeof count), {}, true},
       false);
}

void Notifier::PushResult(DWORD status, DWORD_PTR result, DWORD error,
                          std::function<void()> before) {
  const INTERNET_ASYNC_RESULT async_result{result, error};
  Push(Notification{status, BytesOf(&async_result, sizeof async_result), std::move(before)}, false);
}

void Notifier::PushClosing() {
  const HINTERNET handle = handle_;
  Push(Notification{INTERNET_STATUS_HANDLE_CLOSING, BytesOf(&handle, sizeof handle), {}}, true);
}

void Notifier::Push(Notification notification, bool last) {
  if (!Wanted()) return;
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    // Nothing gets past this once closed_ is set, so the assignment below cannot clear it again.
    if (closed_) return;
    closed_ = last;
    queue_.push_back(std::move(notification));
    queued_.store(queue_.size(), std::memory_order_relaxed);
    // When delivering_ is already set, the turn in progress or waiting in the pool will reach this
    // item; scheduling again could put two threads on one handle.
    if (async_ && !delivering_) {
      delivering_ = true;
      schedule = true;
    }
  }
  if (schedule) NotificationPool::Instance().Schedule(shared_from_this());
  // Called without mutex_, which is not recursive, so a hook may lead to HasPending or
  // DeliverPending.
  if (wake_) wake_();
}

bool Notifier::HasPending() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty() && !delivering_;
}

void Notifier::Deliver(Notification& notification) {
  // Read at delivery, so a callback exchanged meanwhile applies to notifications already queued.
  // If it was removed, the notification is dropped and its before function does not run.
  const INTERNET_STATUS_CALLBACK callback = callback_.load();
  if (callback == nullptr || callback == INTERNET_INVALID_STATUS_CALLBACK) return;
#if ORVANE_TEST_SEAMS
  const NotificationGate::Passage passage(handle_, notification.status);
#endif
  if (notification.before) notification.before();
  void* info = notification.info.empty() ? nullptr : notification.info.data();
  callback(handle_, context_, notification.status, info,
           static_cast<DWORD>(notification.info.size()));
}

void Notifier::DeliverPending() {
  std::unique_lock lock(mutex_);
  // Also covers a callback that re-enters the library on this handle: the inner call returns and
  // the outer loop delivers what was added.
  if (delivering_) return;
  delivering_ = true;
  while (!queue_.empty()) {
    Notification notification = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lock.unlock();
    Deliver(notification);
    lock.lock();
  }
  delivering_ = false;
}

void Notifier::RunScheduled() {
  std::unique_lock lock(mutex_);
  deliverer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  for (int delivered = 0; delivered < kBatch && !queue_.empty(); ++delivered) {
    Notification notification = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lock.unlock();
    Deliver(notification);
    lock.lock();
  }
  // Cleared because this thread goes on to serve other handles, and QueuedBehindCaller must not
  // take it for this one's deliverer.
  deliverer_.store(std::thread::id{}, std::memory_order_relaxed);
  if (queue_.empty()) {
    delivering_ = false;
    return;
  }
  // delivering_ stays true while the notifier waits for its next turn, so a Push meanwhile does
  // not schedule it twice. With 40 queued, one turn delivers 32 and the next the other 8.
  lock.unlock();
  NotificationPool::Instance().Schedule(shared_from_this());
}

}  // namespace wininet
