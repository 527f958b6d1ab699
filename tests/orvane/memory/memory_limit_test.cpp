// Running out of memory while the body is read, in a child process under an address-space limit
// of its own: the request fails with 8 and the process goes on.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include <fixtures/servers.h>

#include "child_process.h"

namespace {

constexpr uint64_t AddressSpaceLimit = uint64_t{3} << 29;  // 1.5 GiB
constexpr uint64_t BodyBytes = uint64_t{2} << 30;

std::map<std::string, std::string> RunChild(const std::string& url, const std::string& mode,
                                            const std::string& exceptions) {
  const fixtures::detail::CommandResult result = fixtures::detail::RunCommand(
      {ORVANE_MEMORY_CHILD, url, mode, exceptions}, std::chrono::seconds(120), AddressSpaceLimit);
  EXPECT_EQ(result.exit_code, 0) << "the child died: " << result.output;
  std::map<std::string, std::string> seen;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) seen[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return seen;
}

// It used to end as complete: StartSync True, LastError 0, status 200 and part of the body;
// with exceptions on, a plain Exception, and OnRequestComplete all the same.
TEST(OrvaneOutOfMemory, ABodyMemoryCannotHoldFailsTheRequest) {
  const auto& nginx = fixtures::StartNginx();
  const std::string url =
      "http://" + nginx.host + ":" + std::to_string(nginx.http_port) + nginx.ZeroFile(BodyBytes);
  for (const std::string mode : {"sync", "async"}) {
    for (const std::string exceptions : {"quiet", "raise"}) {
      SCOPED_TRACE(mode + ", " + exceptions);
      std::map<std::string, std::string> seen = RunChild(url, mode, exceptions);
      const bool raises = mode == "sync" && exceptions == "raise";
      EXPECT_EQ(seen["answer"], mode == "async" && !raises ? "1" : "0");
      EXPECT_EQ(
          seen["raised"],
          raises ? "EInetError: There is not enough memory to complete the operation." : "none");
      EXPECT_EQ(seen["last_error"], "8");
      EXPECT_EQ(seen["errors"], "1");
      EXPECT_EQ(seen["completions"], "0");
      EXPECT_EQ(seen["busy"], "0");
      EXPECT_LT(std::stoull(seen["body"]), BodyBytes);
    }
  }
}

}  // namespace
