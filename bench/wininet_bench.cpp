// Benchmark of the internet layer against the curl command on the same loopback nginx: a 1 GiB
// download read in 16 KiB calls, and a thousand 1 KiB requests on one connection. Each side runs
// five times, alternately; the medians and their ratio (ours / curl) are printed.
#include <wininet.h>

#include <fixtures/servers.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace

int main() {
  try {
    const auto& nginx = fixtures::StartNginx();
    const std::string base = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
    const std::string big = nginx.File(kDownloadSize);
    const std::string small = nginx.File(1024);
    // Built outside the timed runs, so session set-up is not counted, while each curl run starts
    // afresh.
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
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wininet_bench: %s\n", error.what());
    return 1;
  }
}
