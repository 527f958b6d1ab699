// Benchmark of the component against its peers on a loopback nginx, whole processes: each case runs
// our program (orvane_case) and each peer (curl; for many requests at once also Go's net/http and
// a plain libcurl multi program) in turn, after a warm-up of each, and prints per peer the
// medians, the median of the per-round ratios (ours / peer), each side's peak resident memory,
// the TCP connections nginx saw in the warm-up run and the context switches per request. Counted
// rows (mutex acquisitions per chunk, threads per request) follow.
// Usage: orvane_bench BIN_DIR [--rounds N] [--only NAME-PREFIX|counted] [--go GO_PEER]
#include <fixtures/servers.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "counted.h"
#include "file_limit.h"
#include "spawn.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr int kSequential = 5000;
constexpr int kParallel = 200;
constexpr int kThousands = 2000;
constexpr int kTenThousand = 10000;
constexpr double kSwitchesPerRequestGoal = 2;

struct Side {
  std::string name;
  std::vector<std::string> argv;  // empty: the peer could not be built
  double goal = 0;                // ours / this peer at most; 0: a reference without a goal
};

// Our peak memory at most times_curl x curl's peak + plus_mib; none when plus_mib is 0.
struct MemoryGoal {
  double times_curl = 0;
  double plus_mib = 0;
};

struct Case {
  std::string name;
  std::vector<std::string> ours;
  std::vector<Side> peers;
  int requests = 1;
  MemoryGoal memory{};
  double switches_goal = 0;  // context switches per request of ours at most; 0: none
};

struct Tally {
  std::vector<double> seconds, peaks, switches;
  size_t connections = 0;  // distinct TCP connections nginx logged in the warm-up run
  double slowest_ms = 0;   // the slowest single request any round reported
};

void NoteSlowest(Tally& tally, const std::string& output) {
  const size_t at = output.find("slowest_ms=");
  if (at != std::string::npos) {
    tally.slowest_ms = std::max(tally.slowest_ms, std::atof(output.c_str() + at + 11));
  }
}

void Note(Tally& tally, const Run& run) {
  tally.seconds.push_back(run.seconds);
  tally.peaks.push_back(run.peak_mib);
  tally.switches.push_back(static_cast<double>(run.context_switches));
  NoteSlowest(tally, run.output);
}

// The distinct connections of the access-log lines from byte `offset` on, once at least `lines`
// are there (nginx logs a request as it ends, which may be just after the client has exited).
// Read here rather than through the fixture's whole-log call: a spawned side's peak memory starts
// at this process's, which must stay small.
size_t ConnectionsLogged(const std::string& log, std::streamoff offset, int lines) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::ifstream file(log);
    file.seekg(offset);
    std::set<uint64_t> connections;
    int read = 0;
    for (std::string line; std::getline(file, line); ++read) {
      connections.insert(std::strtoull(line.c_str(), nullptr, 10));
    }
    if (read >= lines || Clock::now() > deadline) return connections.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The warm-up run, counting the connections nginx saw for it.
size_t WarmUp(const std::vector<std::string>& argv, int requests) {
  const std::string& log = fixtures::StartNginx().access_log_file;
  std::ifstream before(log, std::ios::ate);
  const std::streamoff offset = before.tellg();
  Spawn(argv);
  return ConnectionsLogged(log, offset, requests);
}

// Side 0 is ours. A warm-up of each, then rounds in which every side runs once, the order
// rotating from round to round.
std::vector<Tally> Measure(const Case& c, int rounds) {
  std::vector<const std::vector<std::string>*> sides = {&c.ours};
  for (const Side& peer : c.peers) sides.push_back(&peer.argv);
  std::vector<Tally> tallies(sides.size());
  for (size_t i = 0; i < sides.size(); ++i) {
    if (!sides[i]->empty()) tallies[i].connections = WarmUp(*sides[i], c.requests);
  }
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t i = (round + k) % sides.size();
      if (!sides[i]->empty()) Note(tallies[i], Spawn(*sides[i]));
    }
  }
  return tallies;
}

double Peak(const Tally& tally) {
  return *std::max_element(tally.peaks.begin(), tally.peaks.end());
}

double SwitchesPerRequest(const Case& c, const Tally& tally) {
  return Median(tally.switches) / c.requests;
}

double PairedRatio(const Tally& ours, const Tally& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.seconds.size(); ++i)
    ratios.push_back(ours.seconds[i] / peer.seconds[i]);
  return Median(ratios);
}

// The memory goal in MiB for this run, 0 when the case has none.
double MemoryGoalMib(const Case& c, const std::vector<Tally>& tallies) {
  if (c.memory.plus_mib == 0) return 0;
  double curl_peak = 0;
  for (size_t i = 0; i < c.peers.size(); ++i) {
    if (c.peers[i].name == "curl") curl_peak = Peak(tallies[i + 1]);
  }
  return c.memory.times_curl * curl_peak + c.memory.plus_mib;
}

void PrintHeader() {
  std::printf("%-34s %-11s %8s %8s %6s %6s %5s %8s %8s %8s %11s %11s\n", "case", "peer", "ours s",
              "peer s", "ratio", "pairs", "goal", "ours MiB", "peer MiB", "MiB goal", "connections",
              "ctx sw/req");
}

std::string Slash(double ours, double peer, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, ours, peer);
  return text;
}

void PrintPeer(const Case& c, const Side& peer, const Tally& ours, const Tally& theirs,
               double memory_goal) {
  if (peer.argv.empty()) {
    std::printf("%-34s %-11s not available (see above)\n", c.name.c_str(), peer.name.c_str());
    return;
  }
  const double pairs = PairedRatio(ours, theirs);
  std::printf(
      "%-34s %-11s %8.3f %8.3f %6.3f %6.3f %5s %8.1f %8.1f %8s %11s %11s", c.name.c_str(),
      peer.name.c_str(), Median(ours.seconds), Median(theirs.seconds),
      Median(ours.seconds) / Median(theirs.seconds), pairs,
      peer.goal > 0 ? Slash(peer.goal, 0, "%.2f").c_str() : "-", Peak(ours), Peak(theirs),
      memory_goal > 0 ? Slash(memory_goal, 0, "%.0f").c_str() : "-",
      Slash(ours.connections, theirs.connections, "%.0f/%.0f").c_str(),
      Slash(SwitchesPerRequest(c, ours), SwitchesPerRequest(c, theirs), "%.1f/%.1f").c_str());
  if (peer.goal > 0 && pairs > peer.goal) std::printf("  above goal");
  if (memory_goal > 0 && Peak(ours) > memory_goal) std::printf("  memory above goal");
  if (ours.slowest_ms > 0) std::printf("  slowest request %.1f ms", ours.slowest_ms);
  std::printf("\n");
}

void PrintSwitches(const Case& c, const std::vector<Tally>& tallies) {
  const double ours = SwitchesPerRequest(c, tallies[0]);
  std::printf("counted: %-58s %7.1f context switches per request (goal <= %.0f)%s; peers:",
              (c.name + ", ours").c_str(), ours, c.switches_goal,
              ours <= c.switches_goal ? "" : "  above goal");
  for (size_t i = 0; i < c.peers.size(); ++i) {
    if (!c.peers[i].argv.empty()) {
      std::printf(" %s %.1f", c.peers[i].name.c_str(), SwitchesPerRequest(c, tallies[i + 1]));
    }
  }
  std::printf("\n");
}

void Report(const Case& c, const std::vector<Tally>& tallies) {
  const double memory_goal = MemoryGoalMib(c, tallies);
  for (size_t i = 0; i < c.peers.size(); ++i) {
    PrintPeer(c, c.peers[i], tallies[0], tallies[i + 1], i == 0 ? memory_goal : 0);
  }
  if (c.switches_goal > 0) PrintSwitches(c, tallies);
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

Side CurlParallel(const std::string& url, int count, int at_most, double goal) {
  return {
      "curl",
      {"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", std::to_string(at_most),
       "--config", CurlConfig("parallel" + std::to_string(count), url, count)},
      goal};
}

// The peers that keep every body in memory, as ours does: Go's net/http and libcurl's multi
// interface on one and on four threads (the floor of a design over libcurl).
std::vector<Side> InMemoryPeers(const std::string& bin, const std::string& go,
                                const std::string& url, int count, double go_goal) {
  const std::string n = std::to_string(count);
  return {{"go", go.empty() ? std::vector<std::string>{} : std::vector<std::string>{go, url, n},
           go_goal},
          {"multi 1 thr", {bin + "/multi_peer", url, n, "1"}},
          {"multi 4 thr", {bin + "/multi_peer", url, n, "4"}}};
}

struct ManyAtOnce {
  std::string name;  // "2000 at once"
  int count;
  uint64_t body;
  int curl_at_most;  // curl's --parallel-max
  double curl_goal, go_goal, streams_curl_goal;
  MemoryGoal memory, streams_memory;
};

double BodiesMib(int count, uint64_t body) {
  return static_cast<double>(count * body) / kMiB;
}

std::string SizeText(uint64_t bytes) {
  return bytes >= kMiB ? std::to_string(bytes / kMiB) + " MiB"
                       : std::to_string(bytes / kKiB) + " KiB";
}

// The case with each body kept in memory, and the same with each body to a stream.
std::vector<Case> CasesOf(const ManyAtOnce& many, const std::string& bin, const std::string& go,
                          const std::string& url) {
  const std::string ours = bin + "/orvane_case", n = std::to_string(many.count);
  std::vector<Side> peers = {CurlParallel(url, many.count, many.curl_at_most, many.curl_goal)};
  for (const Side& peer : InMemoryPeers(bin, go, url, many.count, many.go_goal))
    peers.push_back(peer);
  Side curl_for_streams = peers.front();
  curl_for_streams.goal = many.streams_curl_goal;
  const double switches_goal = many.count == kTenThousand ? kSwitchesPerRequestGoal : 0;
  return {{many.name + ", " + SizeText(many.body) + " each",
           {ours, "parallel", url, n},
           peers,
           many.count,
           many.memory,
           switches_goal},
          {many.name + ", bodies to streams",
           {ours, "parallel-stream", url, n},
           {curl_for_streams},
           many.count,
           many.streams_memory}};
}

std::vector<Case> Cases(const std::string& bin, const std::string& go) {
  const auto& nginx = fixtures::StartNginx();
  const std::string http = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
  const std::string https = "https://localhost:" + std::to_string(nginx.https_port);
  const std::string big = nginx.File(kGiB), small = nginx.File(1024), mid = nginx.File(kMiB);
  const std::string ours = bin + "/orvane_case";
  const std::vector<std::string> curl_null = {"curl", "-s", "-o", "/dev/null", http + big};
  const std::vector<std::string> curl_tls = {"curl", "-s",        "--cacert", nginx.ca_file,
                                             "-o",   "/dev/null", https + big};
  std::vector<Case> cases = {
      {"1 GiB sync, no handlers",
       {ours, "sync", http + big},
       {{"curl", curl_null, 1.10}, {"libcurl str", {bin + "/curl_string", http + big}, 1.0}}},
      // Without keeping the body: what the component costs beyond holding a gibibyte.
      {"1 GiB sync, body to a stream",
       {ours, "sync-stream", http + big},
       {{"curl", curl_null, 1.10}}},
      {"1 GiB async, every event", {ours, "async", http + big}, {{"curl", curl_null, 1.3}}},
      {"1 GiB async, body to a stream",
       {ours, "async-stream", http + big},
       {{"curl", curl_null, 1.5}}},
      {"5000 sequential 1 KiB GETs",
       {ours, "sequential", http + small, std::to_string(kSequential)},
       {{"curl", {"curl", "-s", "--config", CurlConfig("small", http + small, kSequential)}, 1.10}},
       kSequential},
  };
  const std::vector<ManyAtOnce> many = {
      {"200 at once", kParallel, kMiB, kParallel, 1.0, 1.0, 1.0, {}, {2, 64}},
      {"2000 at once",
       kThousands,
       16 * kKiB,
       300,
       1.0,
       1.0,
       0,
       {0, BodiesMib(kThousands, 16 * kKiB) + 64},
       {}},
      {"10000 at once",
       kTenThousand,
       4 * kKiB,
       300,
       0,
       1.0,
       0,
       {0, BodiesMib(kTenThousand, 4 * kKiB) + 128},
       {}},
  };
  for (const ManyAtOnce& m : many) {
    for (Case& c : CasesOf(m, bin, go, http + nginx.File(m.body))) cases.push_back(std::move(c));
  }
  cases.push_back({"1 GiB https, sync", {ours, "sync", https + big}, {{"curl", curl_tls, 1.05}}});
  cases.push_back({"1 GiB https, body to a stream",
                   {ours, "sync-stream", https + big},
                   {{"curl", curl_tls, 1.05}}});
  return cases;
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
      throw std::runtime_error(
          "usage: orvane_bench BIN_DIR [--rounds N] [--only PREFIX|counted] [--go GO_PEER]");
    int rounds = 5;
    std::string only, go;
    for (int i = 2; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
      if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
      if (std::strcmp(argv[i], "--go") == 0) go = argv[i + 1];
    }
    RaiseFileLimit();  // before nginx starts, which inherits it
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
    setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1);
    std::printf(
        "%d rounds a side after a warm-up; ratio = median ours / median peer, pairs = "
        "median of the rounds' ratios; MiB = peak resident memory; connections = TCP "
        "connections nginx saw in the warm-up run, ours/peer; ctx sw/req = context switches "
        "per request, medians, ours/peer\n",
        rounds);
    if (only != "counted") PrintHeader();
    for (const Case& c : Cases(argv[1], go)) {
      if (!only.empty() && c.name.rfind(only, 0) != 0) continue;
      Report(c, Measure(c, rounds));
    }
    if (only.empty() || only == "counted") PrintCountedRows(argv[1], fixtures::StartNginx());
    if (!only.empty()) return 0;
    PrintFirstTouch(rounds);
    std::printf("goal for peak memory with a 1 GiB body: <= %.0f MiB\n", 1.1 * 1024 + 32);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane_bench: %s\n", error.what());
    return 1;
  }
}
