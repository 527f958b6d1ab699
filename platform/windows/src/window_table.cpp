/*
 * Owns the map from handle values to window records and hands out new handles. Records are shared,
 * so one that a caller has looked up outlives its removal from the map. Nothing here locks;
 * callers hold StateMutex across each call and any decision based on it.
 */
#include "window_table.h"

#include <utility>

namespace orvane::windows {

namespace {
constexpr uintptr_t kWindowHandleStep = 2;
}

WindowTable& WindowTable::Instance() {
  // Never destroyed: threads may end (and drop their windows) while the process exits.
  static auto* table = new WindowTable;
  return *table;
}

WindowTable::WindowTable() {
  // The first insertion, so the desktop gets 0x10000 and the next window 0x10002. It has no owner,
  // so a thread's end does not remove it.
  desktop_ = Insert(nullptr, nullptr, nullptr);
}

std::shared_ptr<Window> WindowTable::Find(HWND hwnd) const {
  auto found = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  return found == windows_.end() ? nullptr : found->second;
}

HWND WindowTable::Insert(WNDPROC procedure, HINSTANCE instance,
                         std::shared_ptr<MessageQueue> owner) {
  const uintptr_t value = nextValue_;
  nextValue_ += kWindowHandleStep;
  HWND hwnd = reinterpret_cast<HWND>(value);
  windows_.emplace(value,
                   std::make_shared<Window>(Window{hwnd, procedure, instance, std::move(owner)}));
  return hwnd;
}

std::shared_ptr<Window> WindowTable::Remove(HWND hwnd) {
  auto found = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  if (found == windows_.end()) return nullptr;
  auto window = std::move(found->second);
  windows_.erase(found);
  return window;
}

std::vector<std::shared_ptr<Window>> WindowTable::RemoveOwnedBy(const MessageQueue* owner) {
  std::vector<std::shared_ptr<Window>> removed;
  std::erase_if(windows_, [&](auto& entry) {
    if (entry.second->owner.get() != owner) return false;
    // Moved out rather than dropped, so the caller can release the records after unlocking.
    removed.push_back(std::move(entry.second));
    return true;
  });
  return removed;
}

}  // namespace orvane::windows
