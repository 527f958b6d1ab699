// The request-flag set and the mask it yields.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TInternetFlags AllFlags() {
  TInternetFlags all;
  for (int ordinal = ifCacheIfNetFail; ordinal <= ifResynchronize; ++ordinal) {
    all.Include(static_cast<TInternetFlag>(ordinal));
  }
  return all;
}

struct MaskCase {
  const char* name;
  TInternetFlags flags;
  DWORD mask;
};

void PrintTo(const MaskCase& each, std::ostream* out) { *out << each.name; }

class OrvaneFlagMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(OrvaneFlagMask, IsBuiltFromTheSetAlone) {
  TOrvane c(nullptr);
  c.SetInternetFlags(GetParam().flags);
  EXPECT_EQ(c.RequestFlags(), GetParam().mask);
  EXPECT_EQ(c.InternetFlags(), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, OrvaneFlagMask,
    ::testing::Values(MaskCase{"Empty", {}, 0},
                      MaskCase{"Default",
                               {ifIgnoreRedirectToHttp, ifIgnoreRedirectToHttps, ifKeepConnection,
                                ifNoUi, ifReload},
                               0x8040C200},
                      MaskCase{
                          "DefaultWithCertificateOptIns",
                          {ifIgnoreCertCnInvalid, ifIgnoreCertDateInvalid, ifIgnoreRedirectToHttp,
                           ifIgnoreRedirectToHttps, ifKeepConnection, ifNoUi, ifReload},
                          0x8040F200},
                      MaskCase{"All", AllFlags(), 0x846DFF10},
                      MaskCase{"DontCacheAlone", {ifDontCache}, 0x04000000},
                      MaskCase{"NoCacheWriteAlone", {ifNoCacheWrite}, 0x04000000},
                      MaskCase{"BothCacheWriteMembers", {ifDontCache, ifNoCacheWrite}, 0x04000000},
                      MaskCase{"NoUiAlone", {ifNoUi}, 0x00000200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrvaneFlags, EachMemberContributesItsOwnFlag) {
  const DWORD expected[] = {0x00010000, 0x04000000, 0x00000400, 0x00001000, 0x00002000, 0x00008000,
                            0x00004000, 0x00400000, 0x00000010, 0x00040000, 0x00200000, 0x04000000,
                            0x00080000, 0x00000200, 0x00000100, 0x80000000, 0x00000800};
  for (int ordinal = ifCacheIfNetFail; ordinal <= ifResynchronize; ++ordinal) {
    EXPECT_EQ(InternetFlagValue(static_cast<TInternetFlag>(ordinal)), expected[ordinal]) << ordinal;
  }
}

TEST(OrvaneFlags, RewritingTheSetLeavesNoEarlierBit) {
  TOrvane c(nullptr);
  c.SetInternetFlags(AllFlags() - TInternetFlags{ifDontCache});
  EXPECT_EQ(c.RequestFlags(), 0x846DFF10u);  // ifNoCacheWrite still holds the shared bit
  c.SetInternetFlags({ifNoUi});
  EXPECT_EQ(c.RequestFlags(), 0x00000200u);
  EXPECT_EQ(c.InternetFlags().Bits(), 1u << ifNoUi);
}

}  // namespace
