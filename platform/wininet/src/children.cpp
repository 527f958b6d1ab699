#include "children.h"

#include <algorithm>

namespace wininet {
namespace {

// Closed children are dropped from the list once it has grown past this.
constexpr size_t kPruneThreshold = 64;

}  // namespace

bool Children::Adopt(const std::shared_ptr<HandleObject>& child) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (children_.size() >= kPruneThreshold) {
    std::erase_if(children_, [](const std::weak_ptr<HandleObject>& weak) {
      const auto object = weak.lock();
      return !object || !HandleTable::Instance().Find(object->Handle());
    });
  }
  children_.push_back(child);
  return true;
}

void Children::CloseAll() {
  std::vector<std::weak_ptr<HandleObject>> children;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    children.swap(children_);
  }
  CloseChildren(children);
}

}  // namespace wininet
