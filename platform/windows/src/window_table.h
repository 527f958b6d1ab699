// The windows that exist, by handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "message_queue.h"

namespace orvane::windows {

struct Window {
  HWND handle;
  WNDPROC procedure;
  HINSTANCE instance;
  std::shared_ptr<MessageQueue> owner;  // nullptr for the desktop window
  bool destroying = false;
};

// Handle values are never reused, so a destroyed window's handle stays invalid. Every member
// needs StateMutex held.
class WindowTable {
 public:
  static WindowTable& Instance();

  HWND Desktop() const { return desktop_; }
  std::shared_ptr<Window> Find(HWND hwnd) const;
  HWND Insert(WNDPROC procedure, HINSTANCE instance, std::shared_ptr<MessageQueue> owner);
  std::shared_ptr<Window> Remove(HWND hwnd);
  std::vector<std::shared_ptr<Window>> RemoveOwnedBy(const MessageQueue* owner);

 private:
  WindowTable();

  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows_;
  uintptr_t nextValue_ = 0x10000;
  HWND desktop_;
};

}  // namespace orvane::windows
