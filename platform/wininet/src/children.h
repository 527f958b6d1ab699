// The open child handles of a session or connection, so closing the parent closes them.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "handles.h"

namespace wininet {

class Children {
 public:
  // Adds a child; false once the parent is closed.
  bool Adopt(const std::shared_ptr<HandleObject>& child);
  // Marks the parent closed and closes the children still open.
  void CloseAll();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::weak_ptr<HandleObject>> children_;
};

}  // namespace wininet
