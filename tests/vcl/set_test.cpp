/*
 * Checks TSet as a 32-bit mask with one bit for each enum ordinal, from its construction through
 * its operators to the limits of the range.
 */
#include "vcl/set.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The value 31 reaches the top bit of the mask.
enum TColour { cRed, cGreen, cBlue, cLast = 31 };
using TColours = TSet<TColour>;

TEST(VclSet, MembersMapToTheirOrdinalBits) {
  constexpr TColours set{cRed, cBlue, cLast};
  static_assert(set.Bits() == (1u | 4u | 0x80000000u));
  EXPECT_TRUE(set.Contains(cBlue));
  EXPECT_FALSE(set.Contains(cGreen));
  EXPECT_EQ(TColours::FromBits(5), (TColours{cRed, cBlue}));
  EXPECT_TRUE(TColours().Empty());
}

TEST(VclSet, OperatorsAndIncludeExclude) {
  const TColours a{cRed, cGreen};
  const TColours b{cGreen, cBlue};
  EXPECT_EQ(a + b, (TColours{cRed, cGreen, cBlue}));
  EXPECT_EQ(a - b, TColours{cRed});
  EXPECT_EQ(a * b, TColours{cGreen});
  TColours c;
  // Include and Exclude return the set itself, so the chain changes c: blue in, red in, blue out.
  c.Include(cBlue).Include(cRed).Exclude(cBlue);
  EXPECT_EQ(c, TColours{cRed});
}

TEST(VclSet, OrdinalOutsideRangeIsRefused) {
  TColours set;
  EXPECT_THROW(set.Include(static_cast<TColour>(32)), std::out_of_range);
  // Contains answers false outside the range, where Include throws.
  EXPECT_FALSE(set.Contains(static_cast<TColour>(40)));
  enum TSigned : int { sMinus = -1, sZero };
  EXPECT_THROW(TSet<TSigned>().Include(sMinus), std::out_of_range);
  EXPECT_TRUE(TSet<TSigned>{sZero}.Contains(sZero));
}

}  // namespace
