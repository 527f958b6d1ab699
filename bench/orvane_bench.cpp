// Benchmark of the component against curl on a loopback nginx, whole processes: each case runs our
// program (orvane_case) and curl alternately, after a warm-up of each, and prints the medians, the
// median of the per-round ratios (ours / curl) and the peak resident memory of each side.
// Usage: orvane_bench BIN_DIR [--rounds N] [--only NAME-PREFIX]
#include <fixtures/servers.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr int kSequential = 5000;
constexpr int kParallel = 200;

struct Run {
  double seconds = 0;
  double peak_mib = 0;
  std::string output;
};

// Runs argv to its end; its standard output is returned, a failure throws.
Run Spawn(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot run " + argv[0]);
  }
  Run run;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_mib = usage.ru_maxrss / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv) command += arg + " ";
    throw std::runtime_error("failed: " + command);
  }
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Case {
  std::string name;
  std::vector<std::string> ours;
  std::vector<std::string> peer;
  std::string peer_name;
  double goal;
};

struct Sample {
  std::vector<double> ours, peer, ratios, ours_peak, peer_peak;
  double slowest_ms = 0;  // the slowest single request any round of ours reported
};

void NoteSlowest(Sample& sample, const std::string& output) {
  const size_t at = output.find("slowest_ms=");
  if (at != std::string::npos) {
    sample.slowest_ms = std::max(sample.slowest_ms, std::atof(output.c_str() + at + 11));
  }
}

// Alternating rounds after a warm-up of each side; the side that goes first alternates too.
Sample Measure(const Case& c, int rounds) {
  Spawn(c.ours);
  Spawn(c.peer);
  Sample sample;
  for (int round = 0; round < rounds; ++round) {
    Run ours, peer;
    if (round % 2 == 0) {
      ours = Spawn(c.ours);
      peer = Spawn(c.peer);
    } else {
      peer = Spawn(c.peer);
      ours = Spawn(c.ours);
    }
    NoteSlowest(sample, ours.output);
    sample.ours.push_back(ours.seconds);
    sample.peer.push_back(peer.seconds);
    sample.ratios.push_back(ours.seconds / peer.seconds);
    sample.ours_peak.push_back(ours.peak_mib);
    sample.peer_peak.push_back(peer.peak_mib);
  }
  return sample;
}

void PrintHeader() {
  std::printf("%-34s %-12s %9s %9s %7s %7s %6s %9s %9s\n", "case", "peer", "ours s", "peer s",
              "ratio", "pairs", "goal", "ours MiB", "peer MiB");
}

void Print(const Case& c, const Sample& s) {
  const double pairs = Median(s.ratios);
  const double ours_peak = *std::max_element(s.ours_peak.begin(), s.ours_peak.end());
  const double peer_peak = *std::max_element(s.peer_peak.begin(), s.peer_peak.end());
  std::printf("%-34s %-12s %9.3f %9.3f %7.3f %7.3f %6.2f %9.1f %9.1f%s", c.name.c_str(),
              c.peer_name.c_str(), Median(s.ours), Median(s.peer), Median(s.ours) / Median(s.peer),
              pairs, c.goal, ours_peak, peer_peak, pairs <= c.goal ? "" : "  above goal");
  if (s.slowest_ms > 0) std::printf("  slowest request %.1f ms", s.slowest_ms);
  std::printf("\n");
  std::fflush(stdout);
}

// The curl configuration files of the run, removed at exit.
struct TempFiles {
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
} temp_files;

std::string CurlConfig(const std::string& name, const std::string& url, int count) {
  const std::string path = "/tmp/orvane_bench_" + std::to_string(getpid()) + "_" + name;
  temp_files.paths.push_back(path);
  std::ofstream config(path);
  for (int i = 0; i < count; ++i) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  return path;
}

std::vector<Case> Cases(const std::string& bin) {
  const auto& nginx = fixtures::StartNginx();
  const std::string http = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
  const std::string https = "https://localhost:" + std::to_string(nginx.https_port);
  const std::string big = nginx.File(kGiB), small = nginx.File(1024), mid = nginx.File(kMiB);
  const std::string ours = bin + "/orvane_case";
  const std::vector<std::string> curl_null = {"curl", "-s", "-o", "/dev/null", http + big};
  const std::vector<std::string> curl_parallel = {"curl",
                                                  "-s",
                                                  "--no-progress-meter",
                                                  "--parallel",
                                                  "--parallel-max",
                                                  "200",
                                                  "--config",
                                                  CurlConfig("parallel", http + mid, kParallel)};
  const std::vector<std::string> curl_tls = {"curl", "-s",        "--cacert", nginx.ca_file,
                                             "-o",   "/dev/null", https + big};
  return {
      {"1 GiB sync, no handlers", {ours, "sync", http + big}, curl_null, "curl", 1.10},
      {"1 GiB sync, no handlers",
       {ours, "sync", http + big},
       {bin + "/curl_string", http + big},
       "libcurl str",
       1.0},
      // Without keeping the body: what the component costs beyond holding a gibibyte.
      {"1 GiB sync, body to a stream", {ours, "sync-stream", http + big}, curl_null, "curl", 1.10},
      {"1 GiB async, every event", {ours, "async", http + big}, curl_null, "curl", 1.5},
      {"1 GiB async, body to a stream", {ours, "async-stream", http + big}, curl_null, "curl", 1.5},
      {"5000 sequential 1 KiB GETs",
       {ours, "sequential", http + small, std::to_string(kSequential)},
       {"curl", "-s", "--config", CurlConfig("small", http + small, kSequential)},
       "curl",
       1.10},
      {"200 at once, 1 MiB each",
       {ours, "parallel", http + mid, std::to_string(kParallel)},
       curl_parallel,
       "curl",
       1.5},
      {"200 at once, bodies to streams",
       {ours, "parallel-stream", http + mid, std::to_string(kParallel)},
       curl_parallel,
       "curl",
       1.5},
      {"1 GiB https, sync", {ours, "sync", https + big}, curl_tls, "curl", 1.05},
      {"1 GiB https, body to a stream", {ours, "sync-stream", https + big}, curl_tls, "curl", 1.05},
  };
}

// What writing a fresh gibibyte costs on this machine, in 4 KiB pages and in huge pages where the
// system grants them: the floor of any case that holds a 1 GiB body in memory.
void PrintFirstTouch(int rounds) {
  for (const bool huge : {false, true}) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
      void* block = mmap(nullptr, kGiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) throw std::runtime_error("mmap failed");
      if (huge) madvise(block, kGiB, MADV_HUGEPAGE);
      const auto start = Clock::now();
      std::memset(block, 1, kGiB);
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      munmap(block, kGiB);
    }
    std::printf("first touch of 1 GiB, %-16s %7.3f s (median of %d)\n",
                huge ? "huge pages:" : "4 KiB pages:", Median(times), rounds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2)
      throw std::runtime_error("usage: orvane_bench BIN_DIR [--rounds N] [--only PREFIX]");
    int rounds = 5;
    std::string only;
    for (int i = 2; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
      if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
    setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1);
    std::printf(
        "%d rounds a side after a warm-up; ratio = median ours / median peer, pairs = "
        "median of the rounds' ratios; MiB = peak resident memory\n",
        rounds);
    PrintHeader();
    for (const Case& c : Cases(argv[1])) {
      if (!only.empty() && c.name.rfind(only, 0) != 0) continue;
      Print(c, Measure(c, rounds));
    }
    PrintFirstTouch(rounds);
    std::printf("goal for peak memory with a 1 GiB body: <= %.0f MiB\n", 1.1 * 1024 + 32);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane_bench: %s\n", error.what());
    return 1;
  }
}
