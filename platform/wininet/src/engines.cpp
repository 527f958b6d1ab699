#include "engines.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "notification_pool.h"

namespace wininet {
namespace {

constexpr size_t kDefaultMaxEngines = 4;
constexpr size_t kMostEngines = 64;

size_t ConfiguredEngineCount() {
  if (const char* text = std::getenv("ORVANE_ENGINES"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const unsigned long count = std::strtoul(text, &end, 10);
    if (*end == '\0' && count >= 1 && count <= kMostEngines) return count;
    std::fprintf(stderr,
                 "wininet: ORVANE_ENGINES=%s is not a count from 1 to %zu; the default is used\n",
                 text, kMostEngines);
  }
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min(kDefaultMaxEngines, processors);
}

std::vector<std::unique_ptr<Engine>>& Engines() {
  // The pool outlives the engines: an engine thread queues notifications until it stops.
  NotificationPool::Instance();
  static std::vector<std::unique_ptr<Engine>> engines = [] {
    // Before the engines, so that the TLS library's clean-up at exit runs after they have closed
    // their connections (exit undoes in reverse order).
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<std::unique_ptr<Engine>> made;
    const size_t count = ConfiguredEngineCount();
    for (size_t i = 0; i < count; ++i) made.push_back(std::make_unique<Engine>(count));
    return made;
  }();
  return engines;
}

}  // namespace

size_t EngineCount() {
  return Engines().size();
}

#if ORVANE_TEST_SEAMS
void AwaitEnginesCaughtUpForTesting() {
  for (const auto& engine : Engines()) engine->AwaitCaughtUpForTesting();
}

size_t KnownEngineSocketsForTesting() {
  size_t known = 0;
  for (const auto& engine : Engines()) known += engine->KnownSocketsForTesting();
  return known;
}
#endif

Engine& EngineFor(uint64_t session_id) {
  auto& engines = Engines();
  return *engines[session_id % engines.size()];
}

}  // namespace wininet
