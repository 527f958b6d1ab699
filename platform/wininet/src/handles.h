// The objects behind HINTERNET values and the table that validates them.
//
// An HINTERNET is a number from a counter, never reused, so a closed or stale value is found
// nowhere. Lookups hand out shared ownership: an object stays alive while any call uses it,
// even when another thread closes its handle meanwhile.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "notifier.h"
#include "wininet.h"

namespace wininet {

enum class HandleKind { kSession, kConnection, kRequest };

class HandleObject {
 public:
  HandleObject(HandleKind kind, std::shared_ptr<Notifier> notifier);
  virtual ~HandleObject() = default;
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;

  HandleKind Kind() const { return kind_; }
  HINTERNET Handle() const { return handle_; }
  Notifier& Notifications() { return *notifier_; }

  // Ends the handle's work and closes its children. Called once, by the thread that removed the
  // handle from the table.
  virtual void Close() = 0;

 private:
  friend class HandleTable;
  const HandleKind kind_;
  const std::shared_ptr<Notifier> notifier_;
  HINTERNET handle_ = nullptr;
};

class HandleTable {
 public:
  static HandleTable& Instance();

  // Gives the object its handle value and makes it findable.
  HINTERNET Add(const std::shared_ptr<HandleObject>& object);
  std::shared_ptr<HandleObject> Find(HINTERNET handle) const;
  // Removes the handle; the caller that gets the object is the one that closes it.
  std::shared_ptr<HandleObject> Remove(HINTERNET handle);
  // How many handles are open (tests: nothing is left behind).
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  uintptr_t next_ = 0x1000;
  std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects_;
};

// The object of a handle of the wanted kind; nullptr with the last error set to
// ERROR_INVALID_HANDLE (unknown or closed) or ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
template <class T>
std::shared_ptr<T> FindHandle(HINTERNET handle, HandleKind kind) {
  std::shared_ptr<HandleObject> object = HandleTable::Instance().Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->Kind() != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// Removes and closes a set of child handles (those still open).
template <class Children>
void CloseChildren(const Children& children) {
  for (const auto& weak : children) {
    if (const auto child = weak.lock()) {
      if (HandleTable::Instance().Remove(child->Handle())) child->Close();
    }
  }
}

}  // namespace wininet
