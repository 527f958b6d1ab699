#include <gtest/gtest.h>

#include <string>

#include "../../../platform/wininet/src/credential_challenge.h"

namespace {

struct RealmCase {
  const char* challenge;
  const char* realm;
};

const RealmCase kRealmCases[] = {
    {R"(Basic realm="Test Realm")", "Test Realm"},
    {R"(Basic realm="a \"quoted\" \\ name", charset="UTF-8")", R"(a "quoted" \ name)"},
    {R"(Digest qop="auth", REALM = "upper", nonce="n")", "upper"},
    {"Basic realm=token, charset=x", "token"},
    {R"(Digest nonce="realm=fake", realm="real")", "real"},
    {R"(Digest realm="first", nonce=1, realm="last")", "last"},  // the last one counts, as in curl
    {R"(Bearer scope="x", xrealm="no")", ""},
    {"Basic", ""},
    {R"(Basic realm="unterminated)", "unterminated"},
    {"", ""},
};

TEST(WininetCredentialChallenge, RealmIsReadFromTheChallenge) {
  for (const RealmCase& c : kRealmCases) {
    SCOPED_TRACE(c.challenge);
    EXPECT_EQ(wininet::RealmOf(c.challenge), c.realm);
  }
}

}  // namespace
