#include "handles.h"

namespace wininet {

HandleObject::HandleObject(HandleKind kind, std::shared_ptr<Notifier> notifier)
    : kind_(kind), notifier_(std::move(notifier)) {}

HandleTable& HandleTable::Instance() {
  static HandleTable table;
  return table;
}

HINTERNET HandleTable::Add(const std::shared_ptr<HandleObject>& object) {
  std::lock_guard lock(mutex_);
  // Values run 0x1000, 0x1004, 0x1008 and so on. The object and its notifier learn the value
  // before the lock is released, so no lookup can return an object without its handle.
  const uintptr_t value = next_;
  next_ += 4;
  object->handle_ = reinterpret_cast<HINTERNET>(value);
  object->notifier_->SetHandle(object->handle_);
  objects_.emplace(value, object);
  return object->handle_;
}

std::shared_ptr<HandleObject> HandleTable::Find(HINTERNET handle) const {
  std::lock_guard lock(mutex_);
  const auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
  return found != objects_.end() ? found->second : nullptr;
}

// Of several threads closing one handle, just one gets the object; the others get nullptr.
std::shared_ptr<HandleObject> HandleTable::Remove(HINTERNET handle) {
  std::lock_guard lock(mutex_);
  const auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
  if (found == objects_.end()) return nullptr;
  std::shared_ptr<HandleObject> object = std::move(found->second);
  objects_.erase(found);
  return object;
}

size_t HandleTable::Count() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace wininet
