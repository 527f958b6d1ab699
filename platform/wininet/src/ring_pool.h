// Idle body rings kept for the next transfers, by size class (the powers of two from 32 KiB to
// 4 MiB; smaller rings are made to size and not kept), so that a transfer takes a block that is
// already faulted in instead of allocating one: 200 transfers of 1 MiB at once, bodies to streams,
// 0.21 -> 0.17 s and 15,500 -> 9,500 page faults (docs/performance.md). Bounded: at most the
// budget's bytes stay idle. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "byte_ring.h"

namespace wininet {

class RingPool {
 public:
  explicit RingPool(size_t idle_budget) : idle_budget_(idle_budget) {}
  RingPool(const RingPool&) = delete;
  RingPool& operator=(const RingPool&) = delete;

  // An empty ring of at least `capacity` bytes (of exactly that many below the smallest class,
  // which are not pooled). It comes back when its last owner drops it (a
  // reader copying out of it holds a share), so the pool must outlive every ring it gave.
  std::shared_ptr<ByteRing> Take(size_t capacity);
  size_t IdleBytes();

 private:
  static constexpr size_t kSmallestClass = 32 * 1024;
  static constexpr size_t kClasses = 8;

  void GiveBack(ByteRing* ring);

  const size_t idle_budget_;
  std::mutex mutex_;
  std::array<std::vector<std::unique_ptr<ByteRing>>, kClasses> idle_;  // guarded by mutex_
  size_t idle_bytes_ = 0;                                              // guarded by mutex_
};

// The process's pool of body rings (4 MiB idle at most).
RingPool& BodyRings();

}  // namespace wininet
