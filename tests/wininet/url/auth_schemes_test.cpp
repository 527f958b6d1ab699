// Which scheme libcurl is given for the challenges a request has met.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../platform/wininet/src/auth_schemes.h"

namespace {

constexpr long kAny = static_cast<long>(CURLAUTH_ANY);
constexpr long kConnectionBound = kAny & ~(CURLAUTH_BASIC | CURLAUTH_DIGEST);
// Without a ticket, Negotiate is left out of what libcurl may pick after a probe.
constexpr long kConnectionBoundButNegotiate =
    kConnectionBound & ~static_cast<long>(CURLAUTH_NEGOTIATE);
constexpr long kAnyButNegotiate = kAny & ~static_cast<long>(CURLAUTH_NEGOTIATE);

struct SchemeCase {
  const char* name;
  std::vector<std::string> challenges;
  bool ticket;
  long server;  // LibcurlServerSchemesFor
  long proxy;   // LibcurlProxySchemesFor
};

void PrintTo(const SchemeCase& each, std::ostream* out) {
  *out << each.name;
}

// A connection-bound scheme that can be answered is named alone, so its first message goes out
// with the resend; what cannot be named is left to a probe.
const SchemeCase kSchemeCases[] = {
    {"NothingKnown", {}, false, kConnectionBoundButNegotiate, kAnyButNegotiate},
    {"NothingKnownWithATicket", {}, true, kConnectionBound, kAny},
    {"Basic", {R"(Basic realm="x")"}, false, CURLAUTH_BASIC, CURLAUTH_BASIC},
    {"DigestIsTheLayers",
     {R"(Basic realm="x")", R"(Digest realm="x", nonce="n")"},
     false,
     kConnectionBoundButNegotiate,
     kAnyButNegotiate},
    {"Ntlm", {"NTLM"}, false, CURLAUTH_NTLM, CURLAUTH_NTLM},
    {"NtlmOverBasic", {R"(Basic realm="x")", "ntlm"}, false, CURLAUTH_NTLM, CURLAUTH_NTLM},
    {"NegotiateWithATicket", {"Negotiate"}, true, CURLAUTH_NEGOTIATE, CURLAUTH_NEGOTIATE},
    {"NegotiateWithoutATicket",
     {"Negotiate"},
     false,
     kConnectionBoundButNegotiate,
     kAnyButNegotiate},
    {"NegotiateOverNtlmWithATicket",
     {"Negotiate", "NTLM"},
     true,
     CURLAUTH_NEGOTIATE,
     CURLAUTH_NEGOTIATE},
    {"NtlmWhenNoTicket", {"Negotiate", "NTLM"}, false, CURLAUTH_NTLM, CURLAUTH_NTLM},
    {"UnknownSchemesPassedOver",
     {R"(Bearer realm="x")", "NTLM"},
     false,
     CURLAUTH_NTLM,
     CURLAUTH_NTLM},
};

class SchemeTable : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTable, NamesTheSchemeToAnswerWith) {
  const SchemeCase& each = GetParam();
  EXPECT_EQ(wininet::LibcurlServerSchemesFor(each.challenges, each.ticket), each.server);
  EXPECT_EQ(wininet::LibcurlProxySchemesFor(each.challenges, each.ticket), each.proxy);
  EXPECT_EQ(wininet::ProbesFirst(each.server),
            (each.server & CURLAUTH_NTLM) != 0 && each.server != CURLAUTH_NTLM);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemeTable, ::testing::ValuesIn(kSchemeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OffersNegotiate, FindsTheSchemeIgnoringCase) {
  EXPECT_TRUE(wininet::OffersNegotiate({"NTLM", "negotiate"}));
  EXPECT_TRUE(wininet::OffersNegotiate({"Negotiate YIIabc=="}));
  EXPECT_FALSE(wininet::OffersNegotiate({"NTLM", R"(Basic realm="Negotiate")"}));
}

}  // namespace
