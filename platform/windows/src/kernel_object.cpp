/*
 * Keeps the queues waiting on an object and wakes every one of them on request.
 */
#include "kernel_object.h"

#include <algorithm>

#include "message_queue.h"

namespace orvane::windows {

void KernelObject::AddWaiter(MessageQueue* waiter) {
  waiters_.push_back(waiter);
}

// Removes a single entry, so a queue added twice stays registered once; an unknown queue is
// ignored.
void KernelObject::RemoveWaiter(MessageQueue* waiter) {
  auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (found != waiters_.end()) waiters_.erase(found);
}

void KernelObject::WakeWaiters() {
  for (MessageQueue* waiter : waiters_) waiter->Wake();
}

}  // namespace orvane::windows
