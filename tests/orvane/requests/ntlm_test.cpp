// NTLM, in both modes, against the NTLM server (which checks user, domain and the NTLMv2 proof of
// each answer on the connection it challenged) and against squid asking for NTLM. The legs and
// connections are the server's own count; sends are OnSendingRequest's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <tuple>

#include "request_support.h"

namespace orvane_test {
namespace {

constexpr char kUser[] = "ORVANE\\ntlmuser";
constexpr char kPassword[] = "ntlmpass";

std::string NtlmPath(const std::string& token) {
  return "/ntlm/" + token;
}

std::string NtlmUrl(const std::string& token) {
  const auto& ntlm = fixtures::StartNtlmServer();
  return HttpUrl(ntlm.host, ntlm.port, NtlmPath(token));
}

// A token of its own for each request sequence, so the server's tallies are apart.
std::string FreshToken(const std::string& name) {
  static std::atomic<int> serial = 0;
  return name + "-" + std::to_string(++serial);
}

// The value of "name=" in the server's answer "user=U domain=D connection=N body=B".
std::string Field(const std::string& body, const std::string& name) {
  const size_t at = body.find(name + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 1;
  return body.substr(start, name == "body" ? std::string::npos : body.find(' ', start) - start);
}

struct NtlmCase {
  const char* name;
  const char* userAtStart;  // "" for none
  const char* passwordAtStart;
  const char* passwordInTheHandler;  // "" for none; the user is kUser
  const char* body;                  // "" for a GET, else POSTed
  // What the request must come to.
  int status;
  const char* user;  // as the server authenticated it
  int legs;          // requests the server got
  int connections;   // at most: a resend may go out before the 401's connection is free
  int needAuth;
  int verified, failed;
};

void PrintTo(const NtlmCase& each, std::ostream* out) {
  *out << each.name;
}

// Credentials set before Start cost a probe (the challenge is not known yet), then type 1 and
// type 3. Credentials given after a 401 go out at once on the resend: type 1 and type 3. Wrong
// ones cost a probe, then two legs per allowed resend (AuthRetries 3), one OnNeedAuth per 401.
const NtlmCase kNtlmCases[] = {
    {"DomainBackslashUserBeforeStart", kUser, kPassword, "", "", 200, "ntlmuser", 3, 1, 0, 1, 0},
    {"DomainSlashUserBeforeStart", "ORVANE/ntlmuser", kPassword, "", "", 200, "ntlmuser", 3, 1, 0,
     1, 0},
    {"UserAtDomainBeforeStart", "ntlmuser@ORVANE", kPassword, "", "", 200, "ntlmuser", 3, 1, 0, 1,
     0},
    {"GivenInOnNeedAuth", "", "", kPassword, "", 200, "ntlmuser", 3, 2, 1, 1, 0},
    {"PostBodyGoesWithTheTypeThreeMessage", kUser, kPassword, "", "a=1&b=2", 200, "ntlmuser", 3, 1,
     0, 1, 0},
    {"PostBodyAfterOnNeedAuth", "", "", kPassword, "a=1&b=2", 200, "ntlmuser", 3, 2, 1, 1, 0},
    {"WrongPasswordBeforeStart", kUser, "wrong", "", "", 401, "", 9, 4, 4, 0, 4},
    {"WrongPasswordInOnNeedAuth", "", "", "wrong", "", 401, "", 7, 4, 4, 0, 3},
};

class NtlmTable : public RequestTest,
                  public ::testing::WithParamInterface<std::tuple<NtlmCase, bool>> {
 protected:
  const NtlmCase& Case() const { return std::get<0>(GetParam()); }
  bool Async() const { return std::get<1>(GetParam()); }

  // Runs the request to OnRequestComplete or OnError.
  void Run() {
    c->SetRaiseExceptions(false);
    c->SetDefaultUi(false);
    c->SetOnSendingRequest(sends.Event());
    c->SetOnNeedAuth(needAuth.Event());
    c->SetOnError(errors.Event());
    c->SetOnRequestComplete(complete.Event());
    if (Async()) {
      ASSERT_TRUE(c->Start(false));
      ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
    } else {
      c->StartSync();
    }
  }

  TCountingHandler sends, needAuth, errors, complete;
};

TEST_P(NtlmTable, AuthenticatesAsTheServerCounts) {
  const NtlmCase& each = Case();
  const std::string token = FreshToken(each.name);
  c->SetURL(NtlmUrl(token));
  if (*each.userAtStart) {
    c->SetUserName(each.userAtStart);
    c->SetPassword(each.passwordAtStart);
  }
  if (*each.body) {
    c->SetMethod("POST");
    c->SetText(each.body);
  }
  needAuth.action = [&](TObject*) {
    if (!*each.passwordInTheHandler) return;
    c->SetUserName(kUser);
    c->SetPassword(each.passwordInTheHandler);
  };
  Run();
  EXPECT_EQ(c->StatusCode(), each.status);
  if (each.status == 200) {
    EXPECT_EQ(complete.calls, 1);
    EXPECT_EQ(Field(BodyOf(*c), "user"), each.user) << BodyOf(*c);
    EXPECT_EQ(Field(BodyOf(*c), "domain"), "ORVANE");
    EXPECT_EQ(Field(BodyOf(*c), "body"), each.body);
  } else {
    EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(errors.calls, 1);
  }
  c->Stop();
  const fixtures::NtlmTally tally = fixtures::StartNtlmServer().Tally(token);
  EXPECT_EQ(tally.requests, each.legs);
  EXPECT_LE(tally.connections, each.connections);
  EXPECT_EQ(tally.verified, each.verified);
  EXPECT_EQ(tally.failed, each.failed);
  EXPECT_EQ(sends.calls, each.legs);
  EXPECT_EQ(needAuth.calls, each.needAuth);
}

INSTANTIATE_TEST_SUITE_P(Cases, NtlmTable,
                         ::testing::Combine(::testing::ValuesIn(kNtlmCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

class NtlmModes : public RequestTest, public ::testing::WithParamInterface<bool> {
 protected:
  // One request to `token` with these credentials ("" for none), run to its end.
  std::string Request(const std::string& token, const std::string& user,
                      const std::string& password) {
    c->SetURL(NtlmUrl(token));
    c->SetUserName(user);
    c->SetPassword(password);
    c->SetRaiseExceptions(false);
    c->SetDefaultUi(false);
    c->SetAuthRetries(0);
    TCountingHandler errors, complete;
    c->SetOnError(errors.Event());
    c->SetOnRequestComplete(complete.Event());
    if (GetParam()) {
      EXPECT_TRUE(c->Start(false));
      EXPECT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
    } else {
      c->StartSync();
    }
    c->Stop();
    return c->StatusCode() == 200 ? BodyOf(*c) : std::to_string(c->StatusCode());
  }
};

// A kept connection that authenticated serves the next request with the same credentials in one
// leg; one with other credentials, or none, never rides on it.
TEST_P(NtlmModes, KeptConnectionServesOnlyItsOwnIdentity) {
  const std::string first = FreshToken("kept-first");
  const std::string again = FreshToken("kept-again");
  const std::string other = FreshToken("kept-other");
  const std::string none = FreshToken("kept-none");
  const std::string authenticated = Request(first, kUser, kPassword);
  ASSERT_EQ(Field(authenticated, "user"), "ntlmuser") << authenticated;

  const std::string reused = Request(again, kUser, kPassword);
  EXPECT_EQ(Field(reused, "user"), "ntlmuser") << reused;
  EXPECT_EQ(Field(reused, "connection"), Field(authenticated, "connection"));
  EXPECT_EQ(fixtures::StartNtlmServer().Tally(again).requests, 1);

  const std::string otherUser = Request(other, "ORVANE\\otheruser", "otherpass");
  EXPECT_EQ(Field(otherUser, "user"), "otheruser") << otherUser;
  EXPECT_NE(Field(otherUser, "connection"), Field(authenticated, "connection"));

  EXPECT_EQ(Request(none, "", ""), "401");
  EXPECT_EQ(fixtures::StartNtlmServer().Tally(none).verified, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NtlmModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Async" : "Sync"; });

// squid asking for NTLM: the credentials given in OnNeedProxyAuth go out with the resend at once
// (type 1, then type 3), and squid's log shows the user and domain they named.
class NtlmProxy : public RequestTest,
                  public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(NtlmProxy, AnswersInOnNeedProxyAuthWithTheNamedIdentity) {
  const auto& [secure, async] = GetParam();
  const auto& squid = fixtures::StartNtlmSquid();
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  const std::string user = std::string(secure ? "TUNNEL" : "PLAIN") + (async ? "A" : "S");
  c->SetURL(secure ? "https://localhost:" + std::to_string(nginx.https_port) + "/files/1"
                   : NginxUrl("/files/1"));
  c->SetProxy(squid.host + ":" + std::to_string(squid.auth_port));
  c->SetRaiseExceptions(false);
  c->SetDefaultUi(false);
  // squid logs a CONNECT when its tunnel closes.
  c->SetInternetFlags(c->InternetFlags() - TInternetFlags{ifKeepConnection});
  TCountingHandler sends, needProxyAuth, errors, complete;
  needProxyAuth.action = [&](TObject*) {
    c->SetProxyUserName(user + "\\proxied");
    c->SetProxyPassword("any");
  };
  c->SetOnSendingRequest(sends.Event());
  c->SetOnNeedProxyAuth(needProxyAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    c->StartSync();
  }
  EXPECT_EQ(c->StatusCode(), 200);
  EXPECT_EQ(complete.calls, 1);
  EXPECT_EQ(needProxyAuth.calls, 1);
  c->Stop();
  const auto seen = fixtures::NtlmSquidIdentities();
  EXPECT_NE(std::find(seen.begin(), seen.end(), fixtures::NtlmIdentity{user, "proxied"}),
            seen.end());
  if (!secure) {
    EXPECT_EQ(sends.calls, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, NtlmProxy,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Connect" : "Http") +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

}  // namespace
}  // namespace orvane_test
