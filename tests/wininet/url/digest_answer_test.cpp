#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../../../platform/wininet/src/digest_answer.h"

namespace {

using wininet::AnswerDigest;
using wininet::Credentials;
using wininet::DigestRequest;

constexpr char kRfc7616Challenge[] =
    R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=ALGORITHM, )"
    R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
    R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";

std::string WithAlgorithm(std::string challenge, const std::string& algorithm) {
  return challenge.replace(challenge.find("ALGORITHM"), 9, algorithm);
}

struct VectorCase {
  std::string challenge;
  const char* password;
  const char* cnonce;
  const char* response;
};

// The worked examples of the two Digest RFCs.
TEST(WininetDigestAnswer, MatchesThePublishedExamples) {
  const VectorCase cases[] = {
      {R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
       R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
       "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
      {WithAlgorithm(kRfc7616Challenge, "MD5"), "Circle of Life",
       "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "8ca523f5e9506fed4657c9700eebdbec"},
      {WithAlgorithm(kRfc7616Challenge, "SHA-256"), "Circle of Life",
       "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.challenge);
    const std::optional<std::string> answer =
        AnswerDigest(c.challenge, Credentials{"Mufasa", c.password},
                     DigestRequest{"GET", "/dir/index.html", "", c.cnonce});
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find(std::string("response=\"") + c.response + "\""), std::string::npos)
        << *answer;
    EXPECT_NE(answer->find("qop=auth, nc=00000001, cnonce=\"" + std::string(c.cnonce) + "\""),
              std::string::npos)
        << *answer;
    EXPECT_NE(answer->find("opaque="), std::string::npos) << *answer;
  }
}

TEST(WininetDigestAnswer, QuotesTheUserNameAndKeepsTheAlgorithmAsNamed) {
  const auto answer =
      AnswerDigest(R"(Digest realm="r", nonce="n", algorithm=md5-sess)",
                   Credentials{R"(a "b" \c)", "p"}, DigestRequest{"GET", "/", "", "c"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind(R"(Digest username="a \"b\" \\c", realm="r", nonce="n", uri="/")", 0), 0u)
      << *answer;
  EXPECT_NE(answer->find(", algorithm=md5-sess"), std::string::npos) << *answer;
  // Without qop the answer has neither nc nor cnonce.
  EXPECT_EQ(answer->find("nc="), std::string::npos) << *answer;
}

TEST(WininetDigestAnswer, HashesTheUserNameWhenTheChallengeAsks) {
  const auto answer = AnswerDigest(R"(Digest realm="r", nonce="n", qop="auth", userhash=true)",
                                   Credentials{"Mufasa", "p"}, DigestRequest{"GET", "/", "", "c"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind(R"(Digest username="f22c6a3b9a5760c7952710252a94d0f4", realm="r")", 0),
            0u)
      << *answer;
  EXPECT_NE(answer->find(", userhash=true"), std::string::npos) << *answer;
}

TEST(WininetDigestAnswer, DeclinesWhatItCannotAnswer) {
  const char* const refused[] = {
      R"(Basic realm="r")",
      R"(Digest realm="r")",
      R"(Digest realm="r", nonce="n", algorithm=SHA-1)",
      R"(Digest realm="r", nonce="n", qop="auth-conf")",
  };
  for (const char* challenge : refused) {
    EXPECT_FALSE(AnswerDigest(challenge, Credentials{"u", "p"}, DigestRequest{"GET", "/", "", "c"}))
        << challenge;
  }
}

}  // namespace
