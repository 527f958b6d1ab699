#include "ring_pool.h"

#include <algorithm>
#include <bit>

namespace wininet {
namespace {

constexpr size_t kBodyRingIdleBudget = 4 * 1024 * 1024;

}  // namespace

std::shared_ptr<ByteRing> RingPool::Take(size_t capacity) {
  // A small body's ring is made to its size: malloc reuses such blocks well, and a class of
  // 32 KiB would take eight times a 4 KiB body.
  if (capacity < kSmallestClass) return std::make_shared<ByteRing>(capacity);
  const size_t size = std::max(std::bit_ceil(capacity), kSmallestClass);
  const auto index = static_cast<size_t>(std::countr_zero(size / kSmallestClass));
  std::unique_ptr<ByteRing> ring;
  if (index < kClasses) {
    std::lock_guard lock(mutex_);
    if (!idle_[index].empty()) {
      ring = std::move(idle_[index].back());
      idle_[index].pop_back();
      idle_bytes_ -= size;
    }
  }
  if (!ring) ring = std::make_unique<ByteRing>(size);
  return std::shared_ptr<ByteRing>(ring.release(), [this](ByteRing* given) { GiveBack(given); });
}

void RingPool::GiveBack(ByteRing* given) {
  std::unique_ptr<ByteRing> ring(given);
  const size_t size = ring->Capacity();
  const auto index = static_cast<size_t>(std::countr_zero(size / kSmallestClass));
  if (index >= kClasses) return;
  ring->Clear();
  std::lock_guard lock(mutex_);
  if (idle_bytes_ + size > idle_budget_) return;
  idle_bytes_ += size;
  idle_[index].push_back(std::move(ring));
}

size_t RingPool::IdleBytes() {
  std::lock_guard lock(mutex_);
  return idle_bytes_;
}

RingPool& BodyRings() {
  static auto* pool = new RingPool(kBodyRingIdleBudget);  // never destroyed: rings outlive exit
  return *pool;
}

}  // namespace wininet
