// Runs a program to completion with its own environment changes, input and working folder, and
// gives back its exit status and outputs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

struct TRun {
  std::vector<std::string> argv = {};  // argv[0] is a path
  std::string input = {};              // standard input, written once the trigger has been seen
  // Text awaited in either output; when it appears, onTrigger runs with the child's id.
  std::string trigger = {};
  std::function<void(int pid)> onTrigger = {};
  std::string workingDir = {};                                        // empty: the caller's
  std::vector<std::pair<std::string, std::string>> environment = {};  // set in the child
  std::chrono::seconds limit{60};
};

struct TResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Removes every proxy variable from the children's environment, so no machine proxy applies, and
// gives them the leak suppressions of lsan_suppressions.txt.
TResult RunProgram(const TRun& run);

// A fresh empty folder under the test's temporary folder, removed with what it holds.
class TTempDir {
 public:
  explicit TTempDir(const std::string& name);
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
std::string ReadFile(const std::string& path);

}  // namespace tool_test
