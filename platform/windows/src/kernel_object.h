// Waitable objects behind HANDLE values.
#pragma once

#include <vector>

namespace orvane::windows {

class MessageQueue;

// A kernel object. Signal state and waiter list are guarded by StateMutex.
class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  virtual bool IsSignalled() const = 0;
  // Called when a wait is satisfied by this object: an auto-reset event clears itself here.
  virtual void Acquire() {}

  // A waiting thread registers its queue, whose condition variable it sleeps on.
  void AddWaiter(MessageQueue* waiter);
  void RemoveWaiter(MessageQueue* waiter);

 protected:
  void WakeWaiters();

 private:
  std::vector<MessageQueue*> waiters_;
};

// The current process: never signalled while anyone can wait for it.
class ProcessObject final : public KernelObject {
 public:
  bool IsSignalled() const override { return false; }
};

}  // namespace orvane::windows
