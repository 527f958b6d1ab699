// Many components at once to one server, from one owner thread: they share kept connections up to
// the per-server cap (counted in nginx's access log), and each keeps its own body and cookies.
// The connections stay within the cap, so the default descriptor limit (1,024) is enough.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "connection_limits.h"
#include "request_support.h"

namespace orvane_test {
namespace {

// The sanitizers make each request several times dearer (2,000 took 3.7 s under ThreadSanitizer
// alone, 0.6 s without), and their suites run side by side: their builds run a tenth as many.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kComponents = 200;
#else
constexpr int kComponents = 2000;
#endif
constexpr uint32_t kCap = 16;
constexpr uint64_t kBodySize = 16384;

// The process's cap for the test's span.
class ConnectionCap {
 public:
  explicit ConnectionCap(uint32_t cap) { EXPECT_TRUE(TOrvane::SetMaxConnectionsPerServer(cap)); }
  ~ConnectionCap() {
    TOrvane::SetMaxConnectionsPerServer(wininet::kDefaultMaxConnectionsPerServer);
  }
};

// The Cookie line the server received, as it echoes it ("" for none).
std::string ReceivedCookie(const TOrvane& c) {
  const std::string prefix = "X-Received-Cookie: ";
  for (int i = 0; i < c.ResponseHeaders()->Count(); ++i) {
    const std::string& line = c.ResponseHeaders()->Strings(i);
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return "";
}

// A cookie jar shared between components would send each the cookie set last, or several; a
// connection each would exceed the cap; bodies crossed between requests would show in a length
// or a byte. Every component sends twice: the first sets its cookie, the second must carry it
// alone.
TEST(ManyComponents, AtOnceTheyShareTheCapsConnectionsAndKeepTheirBodiesAndCookies) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(kBodySize);
  static int runs = 0;  // owners of their own for each run, so a repeated run counts its own
  const std::string targets =
      "/owned/" + std::to_string(kBodySize) + "?owner=" + std::to_string(++runs) + "-";
  const ConnectionCap cap(kCap);
  TForm form(nullptr);
  int ended = 0, failed = 0;
  std::vector<TOrvane*> components;
  for (int i = 0; i < kComponents; ++i) {
    auto* c = new TOrvane(&form);
    c->SetRaiseExceptions(false);
    c->SetDefaultUi(false);
    c->SetURL(NginxUrl(targets + std::to_string(i)));
    c->SetOnRequestComplete(TNotifyEvent([&](TObject*) { ++ended; }));
    c->SetOnError(TNotifyEvent([&](TObject*) { ++failed; }));
    components.push_back(c);
  }
  const std::string body = fixtures::Pattern(0, kBodySize);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first requests" : "second requests");
    ended = failed = 0;
    for (TOrvane* c : components) ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return ended + failed >= kComponents; }, std::chrono::minutes(2)));
    ASSERT_EQ(failed, 0);
    for (int i = 0; i < kComponents; ++i) {
      const TOrvane& c = *components[i];
      ASSERT_EQ(c.StatusCode(), 200) << i;
      ASSERT_EQ(c.ResponseBody()->Size(), int64_t{kBodySize}) << i;
      ASSERT_TRUE(BodyOf(c) == body) << "component " << i << "'s body differs";
      ASSERT_EQ(ReceivedCookie(c),
                round == 0 ? "" : "owner=" + std::to_string(runs) + "-" + std::to_string(i))
          << i;
    }
  }
  std::set<uint64_t> connections;
  size_t requests = 0;
  for (const fixtures::AccessLogEntry& entry : nginx.AccessLog()) {
    if (!entry.uri.starts_with(targets)) continue;
    connections.insert(entry.connection);
    ++requests;
  }
  EXPECT_EQ(requests, size_t{2 * kComponents});
  EXPECT_LE(connections.size(), size_t{kCap});
}

}  // namespace
}  // namespace orvane_test
