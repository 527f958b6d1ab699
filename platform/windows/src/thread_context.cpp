#include "thread_context.h"

#include <atomic>
#include <unordered_map>
#include <utility>

#include "state.h"
#include "window_table.h"

namespace orvane::windows {

namespace {

std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>& QueueRegistry() {
  // Never destroyed, like StateMutex, which guards it.
  static auto* registry = new std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>;
  return *registry;
}

class ThreadContext {
 public:
  ThreadContext() = default;
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() { End(); }

  DWORD Id() {
    if (id_ == 0) id_ = NextThreadId();
    return id_;
  }

  // Making the queue locks StateMutex, which is not recursive, so a caller already holding it
  // would block on itself.
  const std::shared_ptr<MessageQueue>& Queue() {
    if (!queue_) queue_ = MakeRegisteredQueue(Id());
    return queue_;
  }

  // Must run before this thread first uses its queue: one made earlier would stay registered under
  // the old id.
  void Adopt(DWORD id, std::shared_ptr<MessageQueue> queue) {
    id_ = id;
    queue_ = std::move(queue);
  }

  void End() {
    if (!queue_) return;
    std::vector<std::shared_ptr<Window>> windows;  // released after the lock
    {
      StateLock lock(StateMutex());
      windows = WindowTable::Instance().RemoveOwnedBy(queue_.get());
      queue_->Close();
      QueueRegistry().erase(id_);
    }
    windows.clear();
    queue_.reset();
  }

  bool inSend = false;

 private:
  DWORD id_ = 0;
  std::shared_ptr<MessageQueue> queue_;
};

ThreadContext& Current() {
  thread_local ThreadContext context;
  return context;
}

}  // namespace

// Returns the value before the addition: 0x100, then 0x104. Starting above 0 leaves 0 to mean "no
// id yet" in ThreadContext.
DWORD NextThreadId() {
  static std::atomic<DWORD> next{0x100};
  return next.fetch_add(4);
}

std::shared_ptr<MessageQueue> MakeRegisteredQueue(DWORD threadId) {
  auto queue = std::make_shared<MessageQueue>(threadId);
  StateLock lock(StateMutex());
  QueueRegistry()[threadId] = queue;
  return queue;
}

const std::shared_ptr<MessageQueue>& CurrentQueue() {
  return Current().Queue();
}

std::shared_ptr<MessageQueue> FindThreadQueue(DWORD threadId) {
  auto found = QueueRegistry().find(threadId);
  return found == QueueRegistry().end() ? nullptr : found->second;
}

void AdoptThreadIdentity(DWORD threadId, std::shared_ptr<MessageQueue> queue) {
  Current().Adopt(threadId, std::move(queue));
}

void EndCurrentThread() {
  Current().End();
}

bool& InSendFlag() {
  return Current().inSend;
}

}  // namespace orvane::windows

namespace orvane::win {

DWORD GetCurrentThreadId() {
  return orvane::windows::Current().Id();
}

}  // namespace orvane::win
