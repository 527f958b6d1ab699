/*
 * Stores bytes in a circular block where positions wrap at the capacity, so a run of bytes is at
 * most two pieces and a Space can describe it without copying.
 */
#include "byte_ring.h"

#include <algorithm>
#include <cstring>

namespace wininet {

ByteRing::ByteRing(size_t capacity)
    : capacity_(capacity), block_(std::make_unique_for_overwrite<char[]>(capacity)) {}

ByteRing::Space ByteRing::Reserve(size_t count) {
  // With capacity 8, head 5 and size 2, the tail is 7; Reserve(3) then gives one byte at 7 and two
  // from the block's start.
  const size_t tail = (head_ + size_) % capacity_;
  const size_t first = std::min(count, capacity_ - tail);
  return Space{block_.get() + tail, first, count > first ? block_.get() : nullptr};
}

void CopyInto(const ByteRing::Space& space, const char* data, size_t count) {
  const size_t first = std::min(count, space.first_size);
  std::memcpy(space.first, data, first);
  if (count > first) std::memcpy(space.second, data + first, count - first);
}

ByteRing::Space ByteRing::Peek(size_t count) const {
  const size_t first = std::min(count, capacity_ - head_);
  return Space{block_.get() + head_, first, count > first ? block_.get() : nullptr};
}

void ByteRing::Consume(size_t count) {
  head_ = (head_ + count) % capacity_;
  size_ -= count;
}

void CopyOut(const ByteRing::Space& space, char* out, size_t count) {
  const size_t first = std::min(count, space.first_size);
  std::memcpy(out, space.first, first);
  if (count > first) std::memcpy(out + first, space.second, count - first);
}

size_t ByteRing::Read(char* out, size_t count) {
  // Clamping keeps Peek within its precondition and stops Consume from taking size_ below zero.
  count = std::min(count, size_);
  CopyOut(Peek(count), out, count);
  Consume(count);
  return count;
}

}  // namespace wininet
