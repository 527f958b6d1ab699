/*
 * Runs the case program as a child process with the lock counter preloaded, parses the totals file
 * that the counter writes when the child exits, and turns the totals into printed rows.
 * PrintCountedRows builds the URLs. Each row for a long body takes two runs, one chunk and many
 * chunks, and works from their difference, while the request series takes a single run and divides
 * its totals by the number of requests. Missing a goal only adds a suffix to the row.
 */
#include "counted.h"

#include <fixtures/servers.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "drip_server.h"
#include "spawn.h"

namespace {

constexpr uint64_t kFastBody = uint64_t{64} << 20;
constexpr long kDripPieces = 256;
constexpr int kSeriesRequests = 1000;
constexpr int kSeriesAtOnce = 10;
constexpr double kLocksPerChunkGoal = 10;
constexpr double kThreadsPerRequestGoal = 0.1;

struct Counts {
  double locks = 0;  // pthread_mutex_lock and trylock
  double cond_waits = 0;
  double threads_created = 0;
  std::map<std::string, double> locks_by_thread_name;
};

Counts ReadCounts(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("the lock counter wrote no " + path);
  Counts counts;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string key, name, word;
    double value = 0, threads = 0;
    fields >> key;
    // Both kinds of call add to one total, so their lines may come in either order. Keys matched
    // by no branch, such as the per-thread "thread" lines, are skipped.
    if (key == "locks" || key == "trylocks") {
      fields >> value;
      counts.locks += value;
    } else if (key == "cond_waits") {
      fields >> counts.cond_waits;
    } else if (key == "threads_created") {
      fields >> counts.threads_created;
    } else if (key == "name") {
      // The line reads "name NAME threads N locks N"; word swallows the two labels, and the thread
      // number is read only to reach the lock count.
      fields >> name >> word >> threads >> word >> value;
      counts.locks_by_thread_name[name] = value;
    }
  }
  return counts;
}

// Runs our case program with the lock counter loaded into it.
Counts Count(const std::string& bin, const std::vector<std::string>& arguments) {
  // The process id keeps two benchmarks running at once apart. Runs within one process reuse the
  // path, so they must follow one another.
  const std::string path = "/tmp/orvane_locks_" + std::to_string(getpid());
  std::vector<std::string> argv = {bin + "/orvane_case"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Spawn(argv, {"LD_PRELOAD=" + bin + "/liblock_counter.so", "ORVANE_LOCK_COUNT_FILE=" + path});
  Counts counts = ReadCounts(path);
  // Without this, a later run that wrote no file would be read as this one instead of making
  // ReadCounts throw.
  std::remove(path.c_str());
  return counts;
}

std::string Verdict(double value, double goal) {
  return value <= goal ? "" : "  above goal";
}

// What a long body costs per chunk beyond a one-chunk body: the request's fixed cost cancels out.
void PrintPerChunk(const std::string& what, const Counts& one, const Counts& many, double chunks) {
  // With 500 locks for one chunk and 41,450 for 4096, this gives 40,950 / 4095 = 10.0, which still
  // meets the goal. chunks must be above 1.
  const double locks = (many.locks - one.locks) / (chunks - 1);
  std::printf(
      "counted: %-58s %7.1f locks %5.2f condition waits per 16 KiB chunk (goal <= %.0f)%s\n",
      what.c_str(), locks, (many.cond_waits - one.cond_waits) / (chunks - 1), kLocksPerChunkGoal,
      Verdict(locks, kLocksPerChunkGoal).c_str());
  std::printf("         by thread:");
  for (const auto& [name, count] : many.locks_by_thread_name) {
    const auto before = one.locks_by_thread_name.find(name);
    // A thread name absent from the one-chunk run has a base of 0, so all its locks count as added
    // cost.
    const double base = before == one.locks_by_thread_name.end() ? 0 : before->second;
    std::printf(" %s %.1f;", name.c_str(), (count - base) / (chunks - 1));
  }
  std::printf("\n");
}

void PrintThreadsPerRequest(const std::string& bin, const std::string& url) {
  const Counts series = Count(
      bin, {"async-series", url, std::to_string(kSeriesRequests), std::to_string(kSeriesAtOnce)});
  // Startup is not subtracted here but spread over the series: 100 threads for 1000 requests give
  // 0.10, just within the goal.
  const double per_request = series.threads_created / kSeriesRequests;
  std::printf(
      "counted: %-58s %7.2f threads created, %.0f locks per request (goal <= %.1f threads)%s\n",
      "1,000 async 1 KiB requests, ten at a time", per_request, series.locks / kSeriesRequests,
      kThreadsPerRequestGoal, Verdict(per_request, kThreadsPerRequestGoal).c_str());
}

}  // namespace

void PrintCountedRows(const std::string& bin, const fixtures::Nginx& nginx) {
  const std::string http = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
  const std::string one_chunk = http + nginx.File(kDripPiece), fast = http + nginx.File(kFastBody);
  // 64 MiB / 16 KiB = 4096, with no remainder.
  const double fast_chunks = static_cast<double>(kFastBody / kDripPiece);
  PrintPerChunk("64 MiB async, OnDataAvailable only, fast body",
                Count(bin, {"async-data", one_chunk}), Count(bin, {"async-data", fast}),
                fast_chunks);
  PrintPerChunk("64 MiB async, every event, fast body", Count(bin, {"async", one_chunk}),
                Count(bin, {"async", fast}), fast_chunks);
  // The server runs on threads of this process, outside the preloaded counter's view. The number
  // in the path selects how many pieces it sends.
  const std::string drip = "http://127.0.0.1:" + std::to_string(StartDripServer()) + "/";
  PrintPerChunk("4 MiB async, OnDataAvailable only, chunks 2 ms apart",
                Count(bin, {"async-data", drip + "1"}),
                Count(bin, {"async-data", drip + std::to_string(kDripPieces)}), kDripPieces);
  PrintThreadsPerRequest(bin, http + nginx.File(1024));
}
