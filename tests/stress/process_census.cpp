#include "process_census.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#ifndef PIDFD_THREAD
#define PIDFD_THREAD O_EXCL
#endif

namespace stress {
namespace {

std::set<int> Entries(const char* folder) {
  std::set<int> numbers;
  DIR* dir = opendir(folder);
  if (!dir) return numbers;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int number = std::stoi(entry->d_name);
    if (number != own) numbers.insert(number);
  }
  closedir(dir);
  return numbers;
}

std::string ThreadName(int tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string DescriptorTarget(int fd) {
  char target[256] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : "?";
}

// Waits until the thread has left the process: a thread's pidfd becomes readable at its exit.
bool LeavesWithin(int tid, int timeout_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, tid, PIDFD_THREAD));
  if (pidfd < 0) return true;  // gone already
  pollfd entry{pidfd, POLLIN, 0};
  const bool left = poll(&entry, 1, timeout_ms) == 1;
  close(pidfd);
  return left;
}

}  // namespace

Census TakeCensus() {
  return Census{Entries("/proc/self/task"), Entries("/proc/self/fd")};
}

std::string Leftovers(const Census& before, const std::string& resident, int grace_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
  std::string report;
  for (int tid : TakeCensus().threads) {
    if (before.threads.count(tid) || ThreadName(tid) == resident) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!LeavesWithin(tid, std::max<int>(0, static_cast<int>(left.count())))) {
      report += " thread " + std::to_string(tid) + " (" + ThreadName(tid) + ")";
    }
  }
  for (int fd : TakeCensus().descriptors) {
    if (!before.descriptors.count(fd)) {
      report += " fd " + std::to_string(fd) + " (" + DescriptorTarget(fd) + ")";
    }
  }
  return report;
}

}  // namespace stress
