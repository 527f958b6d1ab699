// TSet: a set over an unscoped enumeration whose ordinals are 0..31, held in 32 bits
// (bit n is set when the member of ordinal n is in the set).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

template <class E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet is a set of enumeration members");

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E member : members) Include(member);
  }

  static constexpr TSet FromBits(uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }
  constexpr uint32_t Bits() const { return bits_; }

  constexpr bool Contains(E member) const { return InRange(member) && (bits_ & Bit(member)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }

  // Throws std::out_of_range for a member whose ordinal is outside 0..31.
  constexpr TSet& Include(E member) {
    bits_ |= Bit(Checked(member));
    return *this;
  }
  constexpr TSet& Exclude(E member) {
    bits_ &= ~Bit(Checked(member));
    return *this;
  }

  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr bool InRange(E member) {
    // A negative ordinal becomes a large unsigned value.
    using Ordinal = std::make_unsigned_t<std::underlying_type_t<E>>;
    return static_cast<Ordinal>(member) < 32;
  }
  static constexpr E Checked(E member) {
    if (!InRange(member)) throw std::out_of_range("TSet member ordinal outside 0..31");
    return member;
  }
  static constexpr uint32_t Bit(E member) { return uint32_t{1} << static_cast<unsigned>(member); }

  uint32_t bits_ = 0;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
