// Maps HANDLE values to reference-counted kernel objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kernel_object.h"

namespace orvane::windows {

// Handle values are never reused, so a closed handle stays invalid for good. A looked-up object
// stays alive while the caller holds it, whoever closes the handle meanwhile.
class HandleTable {
 public:
  static HandleTable& Instance();

  HANDLE Insert(std::shared_ptr<KernelObject> object);
  // nullptr with ERROR_INVALID_HANDLE for an unknown handle. The current-process pseudo handle
  // resolves to the process object.
  std::shared_ptr<KernelObject> Find(HANDLE handle) const;
  // false with ERROR_INVALID_HANDLE for an unknown handle.
  bool Close(HANDLE handle);
  // How many handles are open.
  size_t Count() const;

  template <class Object>
  std::shared_ptr<Object> FindAs(HANDLE handle) const {
    auto object = std::dynamic_pointer_cast<Object>(Find(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
  }

 private:
  HandleTable();

  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects_;
  uintptr_t nextValue_ = 0x1000;
  const std::shared_ptr<ProcessObject> process_;
};

HANDLE CurrentProcessPseudoHandle();

}  // namespace orvane::windows
