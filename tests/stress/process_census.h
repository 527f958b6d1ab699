// What a process holds: its threads and its file descriptors, read from /proc/self.
#pragma once

#include <set>
#include <string>

namespace stress {

struct Census {
  std::set<int> threads;      // thread ids
  std::set<int> descriptors;  // open file descriptors
};

Census TakeCensus();

// What `now` holds beyond `before`, as text ("" when nothing). Threads named `resident` (the
// internet layer's notification threads, which live as long as the process) are left out;
// other new threads are given until they have left the process (a detached thread leaves a
// moment after its last instruction; nothing can join it), up to `grace_ms` in all.
std::string Leftovers(const Census& before, const std::string& resident, int grace_ms);

}  // namespace stress
