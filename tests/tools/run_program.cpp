/*
 * Runs a program as a child process and returns what it wrote and how it ended. RunProgram makes
 * the pipes and forks; the child turns into the program in ExecChild, while the parent moves data
 * in Exchange until both outputs are closed, and only then collects the exit status. A trigger
 * text in the output can hold back the input and start a callback. A small temporary directory
 * class and a file reader serve the tests around such runs.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tool_test {
namespace {

const char* const kProxyVariables[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                       "ALL_PROXY",  "all_proxy",   "no_proxy",   "NO_PROXY"};

[[noreturn]] void ExecChild(const TRun& run, int in, int out, int err) {
  // The copies made by dup2 are not close-on-exec, so the program keeps these three while the
  // original pipe ends vanish at execv.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  for (const char* name : kProxyVariables) unsetenv(name);
  setenv("LSAN_OPTIONS", "suppressions=" ORVANE_LSAN_SUPPRESSIONS, 1);
  // Set after the removal above, so a run can give its own proxy variables.
  for (const auto& [name, value] : run.environment) setenv(name.c_str(), value.c_str(), 1);
  if (!run.workingDir.empty() && chdir(run.workingDir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& word : run.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // execv does not search PATH, so the first word must be a path. A return means failure, reported
  // as 127; a failed chdir gives 126.
  execv(argv[0], argv.data());
  _exit(127);
}

// Feeds the input and collects both outputs until the child closes them.
void Exchange(const TRun& run, pid_t pid, int in, int out, int err, TResult& result,
              std::chrono::steady_clock::time_point deadline) {
  const std::string& input = run.input;
  bool triggered = run.trigger.empty();
  size_t fed = 0;
  // With nothing to feed, the child sees the end of its input at once.
  if (input.empty()) {
    close(in);
    in = -1;
  }
  // The input comes last so that a count of 2 leaves it out of poll. Before the trigger it must
  // stay out, because a writable pipe would make poll return at once, over and over.
  pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the program outlived its time limit");
    if (poll(fds, in >= 0 && triggered ? 3 : 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and reports no events for it. Any event leads to a read,
      // since a closed pipe may report only a hangup, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    // The whole output so far is searched, so a trigger split between two reads is still found.
    if (!triggered && (result.out.find(run.trigger) != std::string::npos ||
                       result.err.find(run.trigger) != std::string::npos)) {
      triggered = true;
      if (run.onTrigger) run.onTrigger(pid);
      // The input was not part of this poll, so its revents say nothing yet; another round is
      // needed before writing.
      continue;
    }
    if (in >= 0 && triggered && fds[2].revents != 0) {
      const ssize_t n = write(in, input.data() + fed, input.size() - fed);
      fed += n > 0 ? static_cast<size_t>(n) : 0;
      if (n <= 0 || fed == input.size()) {
        close(in);
        in = -1;
      }
    }
  }
  if (in >= 0) close(in);
}

}  // namespace

TResult RunProgram(const TRun& run) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  // A child that closes its input early then makes write fail, which Exchange handles, instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(run, in[0], out[1], err[1]);
  // The parent must drop the child's ends, or its own copies of the write ends would keep the
  // outputs from ever reaching their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  TResult result;
  try {
    Exchange(run, pid, in[1], out[0], err[0], result, std::chrono::steady_clock::now() + run.limit);
  } catch (...) {
    // Exchange throws when the time limit passes. The child is killed and waited for, so neither a
    // running program nor a zombie stays behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is given as the shell does it: SIGKILL, 9, becomes 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TTempDir::TTempDir(const std::string& name) : path_(testing::TempDir() + name + "XXXXXX") {
  // mkdtemp replaces the six X characters in place, so path_ then holds the real name.
  if (!mkdtemp(path_.data())) throw std::runtime_error("mkdtemp failed");
}

TTempDir::~TTempDir() {
  // The error_code form does not throw on a failed removal, which would end the process from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tool_test
