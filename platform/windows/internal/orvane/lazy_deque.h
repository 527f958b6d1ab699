// A double-ended queue whose storage is made at the first push. libstdc++'s std::deque allocates
// its map and first block (over 500 bytes) as it is constructed; the layers keep one or two in
// every handle and every thread's message queue, most of which never hold an element (with 10,000
// requests at once, and 4,000 threads waiting in sends, they took 15 MiB).
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace orvane::windows {

template <typename T>
class LazyDeque {
 public:
  using iterator = typename std::deque<T>::iterator;

  bool empty() const { return !items_ || items_->empty(); }
  size_t size() const { return items_ ? items_->size() : 0; }
  // Only while not empty.
  T& front() { return items_->front(); }
  T& back() { return items_->back(); }
  void pop_front() { items_->pop_front(); }

  void push_back(T item) { Items().push_back(std::move(item)); }
  iterator begin() { return Items().begin(); }
  iterator end() { return Items().end(); }
  iterator erase(iterator at) { return items_->erase(at); }
  template <typename Predicate>
  void erase_if(Predicate predicate) {
    if (items_) std::erase_if(*items_, predicate);
  }
  void clear() {
    if (items_) items_->clear();
  }

 private:
  std::deque<T>& Items() {
    if (!items_) items_.emplace();
    return *items_;
  }

  std::optional<std::deque<T>> items_;
};

}  // namespace orvane::windows
