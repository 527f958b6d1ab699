// Many requests at once take a descriptor each: the benchmark's processes raise their soft limit.
#pragma once

#include <sys/resource.h>

// Raises this process's soft limit of open descriptors to its hard limit.
inline void RaiseFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}
