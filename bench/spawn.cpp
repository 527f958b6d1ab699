/*
 * Runs a command with its standard output on a pipe, gathers that output until end of file, then
 * reaps the process and takes its resource counts. A signal or nonzero exit status throws instead
 * of returning figures. A separate helper reduces repeated measurements to one median.
 */
#include "spawn.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers borrow the strings' storage, so the strings must outlive them unchanged; the final
// null ends the array for posix_spawnp.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) command += arg + " ";
  return command;
}

}  // namespace

Run Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  std::vector<char*> args = Pointers(argv), env = Pointers(variables);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, the read loop would never reach end of file.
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
  // Reaping only after draining the pipe keeps a child from blocking on a full one.
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB.
  run.peak_mib = usage.ru_maxrss / 1024.0;
  run.context_switches = usage.ru_nvcsw + usage.ru_nivcsw;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("failed: " + CommandLine(argv));
  }
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An even count averages the middle pair: 1, 2, 3, 4 gives 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
