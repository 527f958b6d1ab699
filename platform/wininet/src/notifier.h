// The ordered status notifications of one handle.
//
// Notifications are queued in order and delivered one at a time, never concurrently. In an
// asynchronous session a notification thread of the pool delivers them; in a synchronous one the
// thread inside a library call on the handle delivers them (DeliverPending). Only a handle with a
// non-zero context and a callback gets any.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <orvane/lazy_deque.h>

#include "wininet.h"

namespace wininet {

struct Notification {
  DWORD status = 0;
  std::vector<unsigned char> info;  // the status information, copied
  std::function<void()> before;     // runs on the delivering thread just before the callback
  bool bodyCount = false;           // a body's RESPONSE_RECEIVED: later body bytes add to it
};

class Notifier : public std::enable_shared_from_this<Notifier> {
 public:
  Notifier(DWORD_PTR context, INTERNET_STATUS_CALLBACK callback, bool async);

  // Set once, before the first notification: the handle passed to the callback.
  void SetHandle(HINTERNET handle) { handle_ = handle; }
  // Set once, before the handle is shared: called after every queued notification (the
  // synchronous request uses it to wake the thread waiting in a library call).
  void SetWakeHook(std::function<void()> hook) { wake_ = std::move(hook); }

  DWORD_PTR Context() const { return context_; }
  INTERNET_STATUS_CALLBACK Callback() const { return callback_.load(); }
  INTERNET_STATUS_CALLBACK ExchangeCallback(INTERNET_STATUS_CALLBACK callback) {
    return callback_.exchange(callback);
  }
  bool Async() const { return async_; }

  void PushStatus(DWORD status);
  void PushText(DWORD status, std::string_view text);
  void PushDword(DWORD status, DWORD value);
  // Body bytes came: receiving-response, then response-received with the count. While the
  // previous response-received is still queued, the count is added to it instead: a consumer
  // that is slower than the transfer gets fewer, larger notifications, in the same order.
  void PushReceived(DWORD count);
  void PushResult(DWORD status, DWORD_PTR result, DWORD error, std::function<void()> before = {});
  // Queues the handle-closing notification; nothing queued after it is delivered.
  void PushClosing();

  bool HasPending() const;
  // The calling thread is delivering this handle's notifications (a callback of it runs here)
  // and more of them are queued behind the one it delivers.
  bool QueuedBehindCaller() const {
    return deliverer_.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
           queued_.load(std::memory_order_relaxed) > 0;
  }
  // Synchronous handles: delivers what is queued on the calling thread, unless another thread
  // is delivering already.
  void DeliverPending();
  // Asynchronous handles: run by a notification thread.
  void RunScheduled();

 private:
  bool Wanted() const;
  void Push(Notification notification, bool last);
  void Deliver(Notification& notification);

  const DWORD_PTR context_;
  std::atomic<INTERNET_STATUS_CALLBACK> callback_;
  const bool async_;
  HINTERNET handle_ = nullptr;
  std::function<void()> wake_;

  mutable std::mutex mutex_;
  orvane::windows::LazyDeque<Notification> queue_;  // made at its first notification
  bool delivering_ = false;  // a thread is delivering (sync) or the pool holds it (async)
  bool closed_ = false;      // the closing notification is queued
  // Written under mutex_, read without it by QueuedBehindCaller (on the delivering thread).
  std::atomic<std::thread::id> deliverer_{};  // the pool thread running RunScheduled
  std::atomic<size_t> queued_{0};             // queue_.size()
};

}  // namespace wininet
