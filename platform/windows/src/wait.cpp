// WaitForSingleObject, WaitForMultipleObjects and MsgWaitForMultipleObjects.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "handle_table.h"
#include "sent_messages.h"
#include "state.h"
#include "thread_context.h"

namespace orvane::windows {
namespace {

using Objects = std::vector<std::shared_ptr<KernelObject>>;
using Clock = std::chrono::steady_clock;

constexpr DWORD kPostedInputMask = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

bool Resolve(DWORD count, const HANDLE* handles, Objects& objects) {
  for (DWORD i = 0; i < count; ++i) {
    auto object = HandleTable::Instance().Find(handles[i]);
    if (!object) return false;
    objects.push_back(std::move(object));
  }
  return true;
}

// Sorts its own copy, so the caller's order is kept. Object pointers are compared, not handles, so
// two handles to one object are duplicates.
bool HasDuplicates(Objects objects) {
  std::sort(objects.begin(), objects.end());
  return std::adjacent_find(objects.begin(), objects.end()) != objects.end();
}

std::optional<DWORD> TryAcquire(const Objects& objects, bool waitAll) {
  // all_of is true for an empty list, so without this a wait-all for messages with no handles
  // would end at once.
  if (objects.empty()) return std::nullopt;
  if (waitAll) {
    // Nothing is acquired until all are signalled; the lock held by Wait keeps that answer valid
    // through the loop below.
    if (!std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->IsSignalled(); })) {
      return std::nullopt;
    }
    for (auto& object : objects) object->Acquire();
    return WAIT_OBJECT_0;
  }
  // The lowest signalled index wins and the others are left alone: with objects 1 and 2 signalled,
  // only object 1 is acquired and the result is WAIT_OBJECT_0 + 1.
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignalled()) {
      objects[i]->Acquire();
      return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
  }
  return std::nullopt;
}

// Keeps the waiting thread on the objects' waiter lists for the length of the wait.
class WaiterRegistration {
 public:
  WaiterRegistration(const Objects& objects, MessageQueue& waiter)
      : objects_(objects), waiter_(waiter) {
    for (auto& object : objects_) object->AddWaiter(&waiter_);
  }
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;
  ~WaiterRegistration() {
    for (auto& object : objects_) object->RemoveWaiter(&waiter_);
  }

 private:
  // Refers to the caller's list, which must outlive the registration and stay unchanged.
  const Objects& objects_;
  MessageQueue& waiter_;
};

struct MessageWait {
  bool runSentMessages;
  DWORD wakeMask;
};

DWORD Wait(const Objects& objects, bool waitAll, DWORD milliseconds, MessageWait messages) {
  MessageQueue& queue = *CurrentQueue();
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  StateLock lock(StateMutex());
  WaiterRegistration registration(objects, queue);
  for (;;) {
    if (messages.runSentMessages && ProcessOneSentMessage(lock, queue)) continue;
    if (auto result = TryAcquire(objects, waitAll)) return *result;
    if ((messages.wakeMask & kPostedInputMask) && queue.HasPostedInput()) {
      return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
    }
    if (milliseconds == INFINITE) {
      queue.AwaitWake(lock);
    } else {
      if (Clock::now() >= deadline) return WAIT_TIMEOUT;
      queue.AwaitWakeUntil(lock, deadline);
    }
  }
}

DWORD WaitForHandles(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     MessageWait messages, DWORD maximumCount) {
  // No handles at all is allowed only for a message wait, which can still end on input; a plain
  // wait would have nothing to end it.
  if (count > maximumCount || (count > 0 && !handles) ||
      (count == 0 && !messages.runSentMessages)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Objects objects;
  if (!Resolve(count, handles, objects)) return WAIT_FAILED;
  if (waitAll && HasDuplicates(objects)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return Wait(objects, waitAll != FALSE, milliseconds, messages);
}

}  // namespace
}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
  // Sent messages are not run during this wait, so a thread sending to the waiting one stays
  // blocked until it handles messages again.
  return WaitForHandles(nCount, lpHandles, bWaitAll, dwMilliseconds, MessageWait{false, 0},
                        MAXIMUM_WAIT_OBJECTS);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                DWORD dwMilliseconds, DWORD dwWakeMask) {
  // One handle fewer than a plain wait, which leaves an index free to report input.
  return WaitForHandles(nCount, pHandles, fWaitAll, dwMilliseconds, MessageWait{true, dwWakeMask},
                        MAXIMUM_WAIT_OBJECTS - 1);
}

}  // namespace orvane::win
