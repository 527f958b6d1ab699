// Connection reuse within a session, counted in nginx's access log.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <set>

#include "client.h"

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

TEST_P(WininetConnections, SessionsDoNotShareConnections) {
  const auto& nginx = fixtures::StartNginx();
  const std::string uri = UniqueTarget(nginx.File(1024), "sessions", GetParam());
  for (int i = 0; i < 3; ++i) {
    // Created inside the loop, so each pass opens a session and closes it again. The keep flag is
    // set, which leaves the change of session as the reason for a new connection.
    Client client(GetParam());
    const Outcome outcome = client.Run({.host = nginx.host,
                                        .port = nginx.http_port,
                                        .path = uri,
                                        .flags = INTERNET_FLAG_KEEP_CONNECTION});
    ASSERT_EQ(outcome.error, 0u);
  }
  size_t requests = 0;
  EXPECT_EQ(ConnectionsServing(nginx, uri, requests).size(), 3u);
}

// Names the instances after the mode, so a failure shows up as a test ending in /Sync or /Async
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Modes, WininetConnections, testing::Values(Mode::kSync, Mode::kAsync),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace engine_test
