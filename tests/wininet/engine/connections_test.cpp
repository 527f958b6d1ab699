// Connection reuse within and across sessions and the per-server cap, counted in nginx's access
// log.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <set>

#include "../../../platform/wininet/src/connection_limits.h"
#include "../../../platform/wininet/src/engines.h"
#include "client.h"
#include "swarm.h"

namespace engine_test {
namespace {

// Returns the distinct connections that served the target and counts its requests separately, so
// 100 requests over one connection give a set of size 1 and a count of 100. The target must match
// in full, query included.
std::set<uint64_t> ConnectionsServing(const fixtures::Nginx& nginx, const std::string& uri,
                                      size_t& requests) {
  std::set<uint64_t> connections;
  requests = 0;
  for (const auto& entry : nginx.AccessLog()) {
    if (entry.uri != uri) continue;
    connections.insert(entry.connection);
    ++requests;
  }
  return connections;
}

// A request target of its own for each run, so a repeated run counts only its own requests.
std::string UniqueTarget(const std::string& path, const std::string& tag, Mode mode) {
  static int runs = 0;
  // The tag, the mode and the counter go into the query, as in "?keep-Sync-1", so the path still
  // names the same file while the log entries differ.
  return path + "?" + tag + "-" + ModeName(mode) + "-" + std::to_string(++runs);
}

// The fixture holds nothing; it only carries the session mode, so that each test runs in both.
class WininetConnections : public testing::TestWithParam<Mode> {};

TEST_P(WininetConnections, KeepConnectionReusesOneConnection) {
  const auto& nginx = fixtures::StartNginx();
  const std::string uri = UniqueTarget(nginx.File(1024), "keep", GetParam());
  // One client serves the whole loop, since connections are reused only within a session.
  Client client(GetParam());
  for (int i = 0; i < 100; ++i) {
    const Outcome outcome = client.Run({.host = nginx.host,
                                        .port = nginx.http_port,
                                        .path = uri,
                                        .flags = INTERNET_FLAG_KEEP_CONNECTION});
    ASSERT_EQ(outcome.error, 0u);
    ASSERT_EQ(outcome.body.size(), 1024u);
    // Only the first request connects.
    const bool connected = std::count(outcome.notifications.begin(), outcome.notifications.end(),
                                      INTERNET_STATUS_CONNECTED_TO_SERVER) > 0;
    ASSERT_EQ(connected, i == 0) << i;
  }
  size_t requests = 0;
  // The log confirms from the server's side what the notifications showed: one connection for all
  // 100 requests, which also rules out any request that went missing or was sent twice.
  EXPECT_EQ(ConnectionsServing(nginx, uri, requests).size(), 1u);
  EXPECT_EQ(requests, 100u);
}

TEST_P(WininetConnections, WithoutKeepConnectionEachRequestConnects) {
  const auto& nginx = fixtures::StartNginx();
  const std::string uri = UniqueTarget(nginx.File(1024), "close", GetParam());
  Client client(GetParam());
  for (int i = 0; i < 10; ++i) {
    // The flags stay at their default of 0, so the server must see ten connections for ten
    // requests even though the session is the same throughout.
    const Outcome outcome = client.Run({.host = nginx.host, .port = nginx.http_port, .path = uri});
    ASSERT_EQ(outcome.error, 0u);
  }
  size_t requests = 0;
  EXPECT_EQ(ConnectionsServing(nginx, uri, requests).size(), 10u);
  EXPECT_EQ(requests, 10u);
}

// Sessions are shared out over the engines in turn; those of one engine share its kept
// connections, so sessions open at once reach a server over one connection an engine.
TEST_P(WininetConnections, SessionsShareKeptConnections) {
  const auto& nginx = fixtures::StartNginx();
  const std::string uri = UniqueTarget(nginx.File(1024), "sessions", GetParam());
  std::vector<std::unique_ptr<Client>> clients;
  for (size_t i = 0; i < 3 * wininet::EngineCount(); ++i) {
    clients.push_back(std::make_unique<Client>(GetParam()));
    const Outcome outcome = clients.back()->Run({.host = nginx.host,
                                                 .port = nginx.http_port,
                                                 .path = uri,
                                                 .flags = INTERNET_FLAG_KEEP_CONNECTION});
    ASSERT_EQ(outcome.error, 0u);
  }
  size_t requests = 0;
  EXPECT_EQ(ConnectionsServing(nginx, uri, requests).size(), wininet::EngineCount());
}

// Sessions opened in a row go to the engines in turn: the first and the last of these share one.
std::vector<std::unique_ptr<Client>> SessionsAroundOneEngine(Mode mode) {
  std::vector<std::unique_ptr<Client>> clients;
  for (size_t i = 0; i <= wininet::EngineCount(); ++i)
    clients.push_back(std::make_unique<Client>(mode));
  return clients;
}

bool Connected(const Outcome& outcome) {
  return std::count(outcome.notifications.begin(), outcome.notifications.end(),
                    INTERNET_STATUS_CONNECTED_TO_SERVER) > 0;
}

TEST_P(WininetConnections, SessionsOfOneEngineKeepTheirOwnCookies) {
  const auto& httpbin = fixtures::StartHttpbin();
  auto clients = SessionsAroundOneEngine(GetParam());
  Client& first = *clients.front();
  Client& last = *clients.back();
  const auto run = [&](Client& client, const std::string& path) {
    return client.Run({.host = httpbin.host,
                       .port = httpbin.port,
                       .path = path,
                       .flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT});
  };
  ASSERT_EQ(run(first, "/cookies/set?flavour=oat").status, 302u);
  const Outcome last_set = run(last, "/cookies/set?flavour=rye");
  ASSERT_EQ(last_set.status, 302u);
  EXPECT_FALSE(Connected(last_set)) << "the sessions did not share the kept connection";
  const Outcome first_sees = run(first, "/cookies");
  const Outcome last_sees = run(last, "/cookies");
  EXPECT_NE(first_sees.body.find("\"flavour\":\"oat\""), std::string::npos) << first_sees.body;
  EXPECT_NE(last_sees.body.find("\"flavour\":\"rye\""), std::string::npos) << last_sees.body;
}

// A connection whose certificate check was relaxed serves no other request; a checked one
// serves the checked requests of every session.
TEST_P(WininetConnections, ARelaxedConnectionNeverServesACheckedRequestOfAnotherSession) {
  const auto& nginx = fixtures::StartNginx();
  setenv("ORVANE_CA_FILE", nginx.ca_file.c_str(), 1);
  auto clients = SessionsAroundOneEngine(GetParam());
  const auto run = [&](Client& client, DWORD flags) {
    return client.Run({.host = nginx.host,
                       .port = nginx.https_port,
                       .path = nginx.File(1024),
                       .flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION | flags});
  };
  const Outcome relaxed = run(*clients.front(), INTERNET_FLAG_IGNORE_CERT_DATE_INVALID);
  ASSERT_EQ(relaxed.error, 0u);
  const Outcome checked = run(*clients.back(), 0);
  ASSERT_EQ(checked.error, 0u);
  EXPECT_TRUE(Connected(checked));
  const Outcome checked_again = run(*clients.front(), 0);
  ASSERT_EQ(checked_again.error, 0u);
  EXPECT_FALSE(Connected(checked_again));
}

// A tunnel is authenticated once, at its CONNECT: one opened with another account's proxy
// credentials carries no request of this session, though both sessions share an engine and the
// route, while a session's own kept tunnel serves its next request. Each tunnel is a connection
// of its own at the server.
TEST_P(WininetConnections, ATunnelServesNoOtherProxyCredentials) {
  const auto& squid = fixtures::StartSquid();
  const auto& nginx = fixtures::StartNginx();
  setenv("ORVANE_CA_FILE", nginx.ca_file.c_str(), 1);
  const std::string proxy = squid.host + ":" + std::to_string(squid.auth_port);
  std::vector<std::unique_ptr<Client>> clients;
  for (size_t i = 0; i <= wininet::EngineCount(); ++i) {
    clients.push_back(
        std::make_unique<Client>(GetParam(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str()));
  }
  struct Account {
    Client& client;
    std::string user, password, uri;
  };
  const std::string file = nginx.File(1024);
  const Account accounts[] = {
      {*clients.front(), squid.user, squid.password, UniqueTarget(file, "one", GetParam())},
      {*clients.back(), squid.other_user, squid.other_password,
       UniqueTarget(file, "other", GetParam())},
  };
  for (const Account& account : accounts) {
    for (int i = 0; i < 2; ++i) {
      const Outcome outcome =
          account.client.Run({.host = "localhost",
                              .port = nginx.https_port,
                              .path = account.uri,
                              .flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION,
                              .proxy_user = account.user,
                              .proxy_password = account.password});
      ASSERT_EQ(outcome.error, 0u) << account.user;
      ASSERT_EQ(outcome.status, 200u) << account.user;
    }
  }
  size_t requests = 0;
  const std::set<uint64_t> one = ConnectionsServing(nginx, accounts[0].uri, requests);
  const std::set<uint64_t> other = ConnectionsServing(nginx, accounts[1].uri, requests);
  ASSERT_EQ(one.size(), 1u) << "an account's kept tunnel serves its next request";
  ASSERT_EQ(other.size(), 1u) << "an account's kept tunnel serves its next request";
  EXPECT_NE(*one.begin(), *other.begin()) << "the other account's requests used the first tunnel";
}

// The process's cap on connections to one server, set on no handle for the test's span.
class ConnectionCap {
 public:
  explicit ConnectionCap(DWORD cap) { Set(cap); }
  ~ConnectionCap() { Set(wininet::kDefaultMaxConnectionsPerServer); }
  static void Set(DWORD cap) {
    EXPECT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &cap, sizeof cap))
        << GetLastError();
  }
};

TEST(WininetConnectionCap, ManySessionsAtOnceOpenAtMostTheCap) {
  const auto& nginx = fixtures::StartNginx();
  const std::string uri = UniqueTarget(nginx.File(16384), "cap", Mode::kAsync);
  const DWORD cap = static_cast<DWORD>(2 * wininet::EngineCount());
  ConnectionCap set(cap);
  Swarm swarm(nginx.host, nginx.http_port, uri, 2000);
  swarm.Wait();
  const std::string expected = fixtures::Pattern(0, 16384);
  for (const auto& fetch : swarm.Fetches()) {
    ASSERT_EQ(fetch->error, 0u);
    ASSERT_TRUE(fetch->body == expected) << fetch->body.size();
  }
  size_t requests = 0;
  EXPECT_LE(ConnectionsServing(nginx, uri, requests).size(), cap);
  EXPECT_EQ(requests, 2000u);
}

// A request waiting for a slot of its server is held to its whole time: the first request holds
// the one slot (its server never answers), and the second ends with 12002 while it waits.
TEST(WininetConnectionCap, ARequestWaitingForASlotEndsWhenItsWholeTimeIsUp) {
  const auto& fault = fixtures::StartFaultServer();
  ConnectionCap set(static_cast<DWORD>(wininet::EngineCount()));  // one a server for each engine
  Client client(Mode::kAsync);
  Recorder holder;
  Recorder waiter;
  HINTERNET connection =
      InternetConnectA(client.Session(), fault.host.c_str(), static_cast<INTERNET_PORT>(fault.port),
                       nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET holding = HttpOpenRequestA(connection, "GET", "/never-answer", nullptr, nullptr,
                                       nullptr, 0, reinterpret_cast<DWORD_PTR>(&holder));
  HINTERNET waiting = HttpOpenRequestA(connection, "GET", "/ok", nullptr, nullptr, nullptr, 0,
                                       reinterpret_cast<DWORD_PTR>(&waiter));
  ASSERT_TRUE(holding && waiting);
  DWORD whole = 300;
  EXPECT_FALSE(InternetSetOptionA(waiting, INTERNET_OPTION_TOTAL_TIMEOUT, &whole, 2));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INTERNET_BAD_OPTION_LENGTH});
  ASSERT_TRUE(InternetSetOptionA(waiting, INTERNET_OPTION_TOTAL_TIMEOUT, &whole, sizeof whole));
  EXPECT_FALSE(HttpSendRequestA(holding, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
  EXPECT_EQ(client.Send(waiting, waiter, "", ""), DWORD{ERROR_INTERNET_TIMEOUT});
  EXPECT_EQ(holder.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u) << "the first still holds its slot";
  InternetCloseHandle(waiting);
  InternetCloseHandle(holding);
  InternetCloseHandle(connection);
}

TEST(WininetConnectionCap, RefusesNoCountAndABadLength) {
  DWORD zero = 0;
  EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &zero, 4));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  DWORD two = 2;
  EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &two, 2));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INTERNET_BAD_OPTION_LENGTH});
  EXPECT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &two, 4));
}

size_t TimesReceived(const fixtures::FaultServer& fault, const std::string& request_line_start) {
  const std::vector<std::string> received = fault.Received();
  return static_cast<size_t>(std::count_if(
      received.begin(), received.end(),
      [&](const std::string& request) { return request.starts_with(request_line_start); }));
}

// Two kept connections, each of which the server closes under the next request it reads: libcurl
// would send the POST again on the other kept one, and then on a new one, until one answers. (The
// layer's own steps, synchronous: the mode changes nothing in the engine here.)
TEST(WininetKeptConnections, APostIsNotResentOnAnotherKeptConnection) {
  const auto& fault = fixtures::StartFaultServer();
  Client client(Mode::kSync);
  HINTERNET connection =
      InternetConnectA(client.Session(), fault.host.c_str(), static_cast<INTERNET_PORT>(fault.port),
                       nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, nullptr);
  const auto open = [&](const char* method, const char* target, Recorder& recorder) {
    return HttpOpenRequestA(connection, method, target, nullptr, nullptr, nullptr,
                            INTERNET_FLAG_KEEP_CONNECTION, reinterpret_cast<DWORD_PTR>(&recorder));
  };
  // The first body is still dripping when the second request needs a connection.
  Recorder dripping_recorder, other_recorder, post_recorder;
  HINTERNET dripping = open("GET", "/drip?bytes=3", dripping_recorder);
  HINTERNET other = open("GET", "/ok", other_recorder);
  std::string body;
  ASSERT_EQ(client.Send(dripping, dripping_recorder, "", ""), 0u);
  ASSERT_EQ(client.Send(other, other_recorder, "", ""), 0u);
  ASSERT_EQ(client.ReadAll(other, other_recorder, body), 0u);
  ASSERT_EQ(client.ReadAll(dripping, dripping_recorder, body), 0u);
  ASSERT_EQ(body, "ok" + fixtures::Pattern(0, 3));

  const std::string target = "/close-on-reuse?two-kept";
  HINTERNET post = open("POST", target.c_str(), post_recorder);
  EXPECT_EQ(client.Send(post, post_recorder, "", "payload"),
            DWORD{ERROR_INTERNET_CONNECTION_ABORTED});
  EXPECT_EQ(TimesReceived(fault, "POST " + target + " "), 1u);
  for (HINTERNET handle : {post, other, dripping, connection}) InternetCloseHandle(handle);
}

// Names the instances after the mode, so a failure shows up as a test ending in /Sync or /Async
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Modes, WininetConnections, testing::Values(Mode::kSync, Mode::kAsync),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace engine_test
