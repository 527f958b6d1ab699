// -v and --events json as a user reads them: events with their times, the header lines, and no
// credential in sight.
#include <gtest/gtest.h>

#include <sstream>

#include <fixtures/servers.h>

#include "run_program.h"

namespace {

using tool_test::RunProgram;
using tool_test::TResult;
using tool_test::TRun;

std::string HttpbinUrl(const std::string& path) {
  const auto& httpbin = fixtures::StartHttpbin();
  return "http://" + httpbin.host + ":" + std::to_string(httpbin.port) + path;
}

TEST(OrvaneTrace, VerboseShowsEventsAndHeaderLinesWithCredentialsMasked) {
  const TResult result = RunProgram(
      TRun{.argv = {ORVANE_PROGRAM, "-v", "-u", "alice:s3cr3t", "-H", "Authorization: Bearer t0ken",
                    "-H", "Cookie: session=c00kie", HttpbinUrl("/headers")}});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* line : {"> GET /headers HTTP/1.1\n", "> Authorization: Bearer ***\n",
                           "> Cookie: ***\n", "< HTTP/1.1 200 OK\n", "] connected 127.0.0.1\n",
                           "] complete: status 200", "user 'alice' (password masked)"}) {
    EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
  }
  for (const char* secret : {"s3cr3t", "t0ken", "c00kie"}) {
    EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
  }
}

TEST(OrvaneTrace, JsonEventsAreOneObjectALine) {
  const TResult result =
      RunProgram(TRun{.argv = {ORVANE_PROGRAM, "-s", "--events", "json", HttpbinUrl("/get")}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.err);
  int events = 0;
  for (std::string line; std::getline(lines, line); ++events) {
    EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    EXPECT_NE(line.find(",\"event\":\""), std::string::npos) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_NE(result.err.find("\"event\":\"complete\",\"status\":200,\"body\":"), std::string::npos)
      << result.err;
  EXPECT_GE(events, 6);
}

}  // namespace
