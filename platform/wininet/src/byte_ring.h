// A fixed-size FIFO of bytes: the body bytes received and not yet read.
//
// The copies may run without the owner's lock, one producer and one consumer at a time: Reserve
// (under the lock) hands out the free space after the buffered bytes, the producer copies into
// it, and Commit (under the lock again) makes them readable; likewise Peek, copy, Consume on the
// reading side. Reads never touch reserved space, nor writes peeked bytes.
#pragma once

#include <cstddef>
#include <memory>

namespace wininet {

class ByteRing {
 public:
  explicit ByteRing(size_t capacity);

  struct Space {
    char* first;
    size_t first_size;
    char* second;  // the wrapped part, or nullptr
  };

  size_t Capacity() const { return capacity_; }
  size_t Size() const { return size_; }
  size_t Free() const { return capacity_ - size_; }
  bool Empty() const { return size_ == 0; }
  // The space for `count` more bytes after the buffered ones; count must not exceed Free().
  Space Reserve(size_t count);
  void Commit(size_t count) { size_ += count; }
  // Moves up to `count` bytes out; returns how many.
  size_t Read(char* out, size_t count);
  // The first `count` buffered bytes (count must not exceed Size()), left in place until
  // Consume: a reader may copy them out without the owner's lock.
  Space Peek(size_t count) const;
  void Consume(size_t count);
  // Forgets the buffered bytes, for the ring's next use.
  void Clear() { head_ = size_ = 0; }

 private:
  const size_t capacity_;
  std::unique_ptr<char[]> block_;
  size_t head_ = 0;
  size_t size_ = 0;
};

// Copies data into reserved space, or peeked bytes out of the ring.
void CopyInto(const ByteRing::Space& space, const char* data, size_t count);
void CopyOut(const ByteRing::Space& space, char* out, size_t count);

}  // namespace wininet
