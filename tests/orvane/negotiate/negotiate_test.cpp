// Negotiate, in both modes, against apache with mod_auth_gssapi in a loopback Kerberos realm. The
// user's credentials are the realm's client keytab (KRB5_CLIENT_KTNAME), set by the fixture before
// any request; a test that wants no ticket moves the keytab away and drops the ticket cache. The
// legs are apache's log. A binary of its own: the realm's environment variables are set before the
// first engine thread starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../requests/request_support.h"
#include "notification_pool.h"

namespace orvane_test {
namespace {

// The run ends once the library has delivered every notification of the handles it closed.
class AwaitNotifications : public ::testing::Environment {
 public:
  void TearDown() override { wininet::NotificationPool::Instance().AwaitIdle(); }
};

[[maybe_unused]] ::testing::Environment* const Await =
    ::testing::AddGlobalTestEnvironment(new AwaitNotifications);

// The realm, or the reason this machine cannot run it.
const fixtures::KerberosRealm* Realm(std::string& missing) {
  missing = fixtures::KerberosUnavailable();
  return missing.empty() ? &fixtures::StartKerberosRealm() : nullptr;
}

std::string RealmUrl(const fixtures::KerberosRealm& realm, const std::string& path) {
  return "http://localhost:" + std::to_string(realm.http_port) + path;
}

std::string HeaderValue(const TOrvane& c, const std::string& name) {
  TStringList* lines = c.ResponseHeaders();
  for (int i = 0; i < lines->Count(); ++i) {
    const std::string line = (*lines)[i];
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

// Takes the user's credentials away (the client keytab and the tickets obtained with it) for the
// life of the object.
class NoTicket {
 public:
  explicit NoTicket(const fixtures::KerberosRealm& realm)
      : keytab_(realm.client_keytab), aside_(realm.client_keytab + ".aside") {
    std::filesystem::rename(keytab_, aside_);
    std::filesystem::remove(realm.ccache);
  }
  ~NoTicket() { std::filesystem::rename(aside_, keytab_); }
  NoTicket(const NoTicket&) = delete;
  NoTicket& operator=(const NoTicket&) = delete;

 private:
  std::string keytab_, aside_;
};

struct NegotiateCase {
  const char* name;
  const char* path;
  bool ticket;
  const char* user;  // "" for no credentials set
  // What the request must come to.
  int status;
  const char* principal;  // X-Remote-User, "" for none
  // Apache's log: the Authorization scheme of each leg, in order.
  std::vector<std::string> legs;
  int needAuth;
};

void PrintTo(const NegotiateCase& each, std::ostream* out) {
  *out << each.name;
}

// The ticket goes out only in answer to a Negotiate challenge: the first leg never has it, and a
// path that does not ask never gets it. With credentials set, the identity is still the ticket
// cache's: libcurl answers Negotiate with the ticket whatever the user name says.
const NegotiateCase kNegotiateCases[] = {
    {"TicketAnswersTheChallenge",
     "/negotiate/index.txt",
     true,
     "",
     200,
     "client@ORVANE.TEST",
     {"", "Negotiate"},
     0},
    {"NoTicketLeavesTheChallengeToOnNeedAuth", "/negotiate/index.txt", false, "", 401, "", {""}, 1},
    {"PathThatDoesNotAskGetsNoTicket", "/open/index.txt", true, "", 200, "", {""}, 0},
    {"CredentialsSetStillUseTheTicket",
     "/negotiate/index.txt",
     true,
     "someone",
     200,
     "client@ORVANE.TEST",
     {"", "Negotiate"},
     0},
};

class NegotiateTable : public RequestTest,
                       public ::testing::WithParamInterface<std::tuple<NegotiateCase, bool>> {};

TEST_P(NegotiateTable, AnswersWithTheUsersTicketOnlyWhenAsked) {
  const auto& [each, async] = GetParam();
  std::string missing;
  const fixtures::KerberosRealm* realm = Realm(missing);
  if (realm == nullptr) {
    GTEST_SKIP() << "no Kerberos realm on this machine: missing" << missing
                 << " (run scripts/install-deps.sh)";
  }
  std::optional<NoTicket> noTicket;
  if (!each.ticket) noTicket.emplace(*realm);
  const size_t logged = realm->AccessLog().size();
  c->SetURL(RealmUrl(*realm, each.path));
  if (*each.user) {
    c->SetUserName(each.user);
    c->SetPassword("not-a-kerberos-password");
  }
  c->SetDefaultUi(false);
  c->SetAuthRetries(0);
  c->SetRaiseExceptions(false);
  TCountingHandler needAuth, errors, complete;
  c->SetOnNeedAuth(needAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    c->StartSync();
  }
  EXPECT_EQ(c->StatusCode(), each.status);
  EXPECT_EQ(needAuth.calls, each.needAuth);
  if (each.status == 200) {
    EXPECT_EQ(complete.calls, 1);
    EXPECT_EQ(HeaderValue(*c, "X-Remote-User"), each.principal);
  } else {
    EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  }
  c->Stop();
  const std::vector<fixtures::ApacheLogEntry> log = realm->AccessLog();
  std::vector<std::string> legs;
  for (size_t i = logged; i < log.size(); ++i) legs.push_back(log[i].authorization);
  EXPECT_EQ(legs, each.legs);
}

INSTANTIATE_TEST_SUITE_P(Cases, NegotiateTable,
                         ::testing::Combine(::testing::ValuesIn(kNegotiateCases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

// squid asking for Negotiate, no proxy credentials set: the ticket answers the 407 (plain and
// CONNECT), only after squid asked; without a ticket the 407 goes to OnNeedProxyAuth.
struct ProxyCase {
  const char* name;
  bool secure;
  bool ticket;
  int status;
  std::vector<std::string> legs;  // squid's log: the scheme of each request's Proxy-Authorization
};

void PrintTo(const ProxyCase& each, std::ostream* out) {
  *out << each.name;
}

const ProxyCase kProxyCases[] = {
    {"TicketAnswersThe407", false, true, 200, {"", "Negotiate"}},
    {"TicketAnswersThe407OfAConnect", true, true, 200, {"", "Negotiate"}},
    {"NoTicketLeavesThe407ToOnNeedProxyAuth", false, false, 407, {""}},
};

class NegotiateProxy : public RequestTest,
                       public ::testing::WithParamInterface<std::tuple<ProxyCase, bool>> {};

TEST_P(NegotiateProxy, AnswersWithTheUsersTicketOnlyWhenAsked) {
  const auto& [each, async] = GetParam();
  std::string missing;
  const fixtures::KerberosRealm* realm = Realm(missing);
  if (realm == nullptr) {
    GTEST_SKIP() << "no Kerberos realm on this machine: missing" << missing
                 << " (run scripts/install-deps.sh)";
  }
  const auto& squid = fixtures::StartNegotiateSquid();
  const auto& nginx = fixtures::StartNginx();
  setenv("ORVANE_CA_FILE", nginx.ca_file.c_str(), 1);
  nginx.File(1);
  std::optional<NoTicket> noTicket;
  if (!each.ticket) noTicket.emplace(*realm);
  const size_t logged = fixtures::NegotiateSquidLog().size();
  c->SetURL(each.secure ? "https://localhost:" + std::to_string(nginx.https_port) + "/files/1"
                        : NginxUrl("/files/1"));
  c->SetProxy("localhost:" + std::to_string(squid.auth_port));
  // squid logs a CONNECT when its tunnel closes.
  c->SetInternetFlags(c->InternetFlags() - TInternetFlags{ifKeepConnection});
  c->SetDefaultUi(false);
  c->SetAuthRetries(0);
  c->SetRaiseExceptions(false);
  TCountingHandler needProxyAuth, errors, complete;
  c->SetOnNeedProxyAuth(needProxyAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    c->StartSync();
  }
  EXPECT_EQ(c->StatusCode(), each.status);
  EXPECT_EQ(needProxyAuth.calls, each.status == 407 ? 1 : 0);
  EXPECT_EQ(complete.calls, each.status == 200 ? 1 : 0);
  c->Stop();
  const std::vector<fixtures::ProxyLogEntry> log = fixtures::NegotiateSquidLog();
  std::vector<std::string> legs;
  for (size_t i = logged; i < log.size(); ++i) {
    legs.push_back(log[i].authorization);
    if (!log[i].authorization.empty()) {
      EXPECT_EQ(log[i].user, realm->client_principal);
    }
  }
  EXPECT_EQ(legs, each.legs);
}

INSTANTIATE_TEST_SUITE_P(Cases, NegotiateProxy,
                         ::testing::Combine(::testing::ValuesIn(kProxyCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

}  // namespace
}  // namespace orvane_test
