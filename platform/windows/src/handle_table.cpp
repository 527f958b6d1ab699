/*
 * Gives each kernel object a numeric HANDLE value and keeps a shared reference to it until that
 * handle is closed. Insert, Find and Close work on one map under mutex_, and Find hands out a
 * further reference, so an object can outlive its handle. The current-process pseudo handle has no
 * entry in the map; Find answers it from process_, which is set once in the constructor and so
 * needs no lock.
 */
#include "handle_table.h"

#include <utility>

namespace orvane::windows {

namespace {
constexpr uintptr_t kHandleStep = 4;
}

HANDLE CurrentProcessPseudoHandle() {
  return reinterpret_cast<HANDLE>(~uintptr_t{0});
}

HandleTable& HandleTable::Instance() {
  // Never destroyed: threads may close handles while the process exits.
  static auto* table = new HandleTable;
  return *table;
}

HandleTable::HandleTable() : process_(std::make_shared<ProcessObject>()) {}

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(mutex_);
  // Starting from 0x1000, the handles run 0x1000, 0x1004, 0x1008.
  const uintptr_t value = nextValue_;
  nextValue_ += kHandleStep;
  objects_.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Find(HANDLE handle) const {
  if (handle == CurrentProcessPseudoHandle()) return process_;
  {
    std::lock_guard lock(mutex_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (found != objects_.end()) return found->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

size_t HandleTable::Count() const {
  // Two handles to one object count as two.
  std::lock_guard lock(mutex_);
  return objects_.size();
}

bool HandleTable::Close(HANDLE handle) {
  std::shared_ptr<KernelObject> released;  // dropped after the lock is let go
  {
    std::lock_guard lock(mutex_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (found != objects_.end()) {
      // Moved out first, so that erasing the entry cannot run the object's destructor while mutex_
      // is held.
      released = std::move(found->second);
      objects_.erase(found);
      return true;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace orvane::windows
