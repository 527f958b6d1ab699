// Texts the program writes: -w expansion and masked credentials.
#include <gtest/gtest.h>

#include "trace.h"
#include "write_out.h"

namespace {

TEST(OrvaneWriteOut, ExpandsVariablesAndEscapes) {
  TTransferFigures f;
  f.httpCode = 7;
  f.sizeDownload = 1234;
  f.timeTotal = 0.5;
  f.urlEffective = "http://h/x";
  EXPECT_EQ(ExpandWriteOut("%{http_code} %{size_download} %{time_total} %{url_effective}\\n", f),
            "007 1234 0.500000 http://h/x\n");
  EXPECT_EQ(ExpandWriteOut("100%% %{unknown}|%{http_code", f), "100% |%{http_code");
}

TEST(OrvaneMasking, HidesPasswordsAndCredentialHeaders) {
  EXPECT_EQ(MaskUrl("http://u:secret@h:1/p?q=@"), "http://u:***@h:1/p?q=@");
  EXPECT_EQ(MaskUrl("http://u@h/p"), "http://u@h/p");
  EXPECT_EQ(MaskUrl("http://h/p:x@y"), "http://h/p:x@y");
  EXPECT_EQ(MaskHeaderLine("Authorization: Basic dXNlcjpwdw=="), "Authorization: Basic ***");
  EXPECT_EQ(MaskHeaderLine("proxy-authorization: Bearer t"), "proxy-authorization: Bearer ***");
  EXPECT_EQ(MaskHeaderLine("Cookie: session=abc"), "Cookie: ***");
  EXPECT_EQ(MaskHeaderLine("Accept: */*"), "Accept: */*");
}

}  // namespace
