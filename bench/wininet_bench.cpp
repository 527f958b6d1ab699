// Benchmark of the internet layer against the curl command on the same loopback nginx: a 1 GiB
// download read in 16 KiB calls, and a thousand 1 KiB requests on one connection. Each side runs
// five times, alternately; the medians and their ratio (ours / curl) are printed. Then many
// requests at once, each in an asynchronous session of its own (2,000 x 16 KiB, 10,000 x 4 KiB):
// the median time and the connections nginx saw. Usage: wininet_bench [--many] [--cap N]; --many
// runs only those, --cap sets the per-server cap first (ORVANE_ENGINES sets the engine count).
#include <wininet.h>

#include <fixtures/servers.h>
#include <swarm.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDownloadSize = uint64_t{1} << 30;
constexpr int kSmallRequests = 1000;
// An odd count gives Median a true middle value.
constexpr int kRounds = 5;

// Wall time in seconds on a clock that never steps back. An exception from run passes through, so
// a failed run yields no time.
double Seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order is kept. values must not be empty; five values give
// index 2, the third smallest, and an even count would give the upper of the two middle ones.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Call it straight after the API call it checks, because the error code is fetched only here.
void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(GetLastError()));
}

// One session and connection for a whole run, as an application keeps them.
class Layer {
 public:
  Layer(const std::string& host, int port) {
    session_ = InternetOpenA("wininet-bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    Check(session_ != nullptr, "InternetOpenA");
    connection_ = InternetConnectA(session_, host.c_str(), static_cast<INTERNET_PORT>(port),
                                   nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    Check(connection_ != nullptr, "InternetConnectA");
  }
  // Closing the session also closes the connection opened under it.
  ~Layer() { InternetCloseHandle(session_); }

  uint64_t Get(const std::string& path) {
    HINTERNET request = HttpOpenRequestA(connection_, "GET", path.c_str(), nullptr, nullptr,
                                         nullptr, INTERNET_FLAG_KEEP_CONNECTION, 0);
    Check(request != nullptr, "HttpOpenRequestA");
    Check(HttpSendRequestA(request, nullptr, 0, nullptr, 0), "HttpSendRequestA");
    // Shared by all calls, so Get is for one thread at a time; the bytes are counted and then
    // overwritten.
    static char buffer[16384];
    uint64_t total = 0;
    DWORD count = 0;
    // A read may return less than the buffer holds; only a successful read of zero bytes ends the
    // body. Reading up to that point leaves the connection reusable for the next request.
    do {
      Check(InternetReadFile(request, buffer, sizeof buffer, &count), "InternetReadFile");
      total += count;
    } while (count > 0);
    InternetCloseHandle(request);
    return total;
  }

 private:
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
};

// The measured time includes starting a shell and a curl process. Any non-zero status, from
// either, stops the benchmark.
void RunCurl(const std::string& arguments) {
  const std::string command = "curl -s " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Lists the same URL count times, so that one curl process makes all the requests and can reuse
// its connection. The stream is flushed and closed on return, before curl reads the file; the
// caller deletes it.
std::string WriteCurlConfig(const std::string& url, int count) {
  const std::string path = "/tmp/wininet_bench_" + std::to_string(getpid()) + ".curl";
  std::ofstream config(path);
  for (int i = 0; i < count; ++i) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  return path;
}

struct Result {
  double ours;
  double curl;
};

Result Compare(const std::function<void()>& ours, const std::function<void()>& curl) {
  std::vector<double> our_times, curl_times;
  ours();  // warm-up: connection, caches
  curl();
  for (int round = 0; round < kRounds; ++round) {
    our_times.push_back(Seconds(ours));
    curl_times.push_back(Seconds(curl));
  }
  return {Median(our_times), Median(curl_times)};
}

// A ratio above goal only adds a mark to the line; the exit code stays 0.
void Print(const char* name, const Result& result, double goal) {
  const double ratio = result.ours / result.curl;
  std::printf("%-28s ours %8.3f s   curl %8.3f s   ratio %.3f (goal <= %.2f)%s\n", name,
              result.ours, result.curl, ratio, goal, ratio <= goal ? "" : "  ABOVE GOAL");
}

// Every request at once; returns the median seconds, and the connections of the last round.
double AtOnce(const fixtures::Nginx& nginx, size_t count, uint64_t size, size_t& connections) {
  static int runs = 0;
  const std::string path = nginx.File(size);
  std::vector<double> times;
  std::string target;
  for (int round = 0; round <= kRounds; ++round) {
    target = path + "?many-" + std::to_string(++runs);
    const double seconds = Seconds([&] {
      engine_test::Swarm swarm(nginx.host, nginx.http_port, target, count);
      swarm.Wait();
      for (const auto& fetch : swarm.Fetches()) {
        if (fetch->error != 0 || fetch->body.size() != size) {
          throw std::runtime_error("a request failed or its body is short: " +
                                   std::to_string(fetch->error));
        }
      }
    });
    if (round > 0) times.push_back(seconds);  // round 0 warms up
  }
  std::set<uint64_t> seen;
  for (const auto& entry : nginx.AccessLog()) {
    if (entry.uri == target) seen.insert(entry.connection);
  }
  connections = seen.size();
  return Median(times);
}

// Ten thousand requests at once hold as many descriptors when each has a connection of its own.
void RaiseFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void RunMany(const fixtures::Nginx& nginx) {
  RaiseFileLimit();
  const std::pair<size_t, uint64_t> cases[] = {{2000, 16384}, {10000, 4096}};
  for (const auto& [count, size] : cases) {
    size_t connections = 0;
    const double seconds = AtOnce(nginx, count, size, connections);
    std::printf("%zu x %llu KiB at once         ours %8.3f s   %zu connections\n", count,
                static_cast<unsigned long long>(size / 1024), seconds, connections);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    bool many_only = false;
    for (int i = 1; i < argc; ++i) {
      const std::string argument = argv[i];
      if (argument == "--many") {
        many_only = true;
      } else if (argument == "--cap" && i + 1 < argc) {
        DWORD cap = static_cast<DWORD>(std::atoi(argv[++i]));
        Check(InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &cap, sizeof cap),
              "the cap");
      }
    }
    const auto& nginx = fixtures::StartNginx();
    if (many_only) {
      RunMany(nginx);
      return 0;
    }
    const std::string base = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
    const std::string big = nginx.File(kDownloadSize);
    const std::string small = nginx.File(1024);
    Layer layer(nginx.host, nginx.http_port);

    const Result download = Compare(
        [&] {
          if (layer.Get(big) != kDownloadSize) throw std::runtime_error("short download");
        },
        [&] { RunCurl("-o /dev/null " + base + big); });
    Print("1 GiB download", download, 1.15);

    const std::string config = WriteCurlConfig(base + small, kSmallRequests);
    const Result requests = Compare(
        [&] {
          for (int i = 0; i < kSmallRequests; ++i) {
            if (layer.Get(small) != 1024) throw std::runtime_error("short response");
          }
        },
        [&] { RunCurl("--config " + config); });
    std::remove(config.c_str());
    Print("1000 x 1 KiB requests", requests, 1.3);
    RunMany(nginx);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wininet_bench: %s\n", error.what());
    return 1;
  }
}
