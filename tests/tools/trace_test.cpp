// -v and --events json as a user reads them: events with their times, the header lines, and no
// credential in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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

// The request core's trace is for whoever debugs it: one line a transition with
// ORVANE_TRACE_CORE=1, nothing without it.
TEST(OrvaneTrace, CoreTraceShowsEachTransitionOnlyWhenAsked) {
  const std::vector<std::string> argv = {ORVANE_PROGRAM, "-s", "-o", "/dev/null",
                                         HttpbinUrl("/get")};
  const TResult quiet = RunProgram(TRun{.argv = argv});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("orvane core"), std::string::npos) << quiet.err;

  const TResult traced =
      RunProgram(TRun{.argv = argv, .environment = {{"ORVANE_TRACE_CORE", "1"}}});
  EXPECT_EQ(traced.status, 0) << traced.err;
  std::istringstream lines(traced.err);
  std::vector<std::string> transitions;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("orvane core ", 0), 0u) << line;
    transitions.push_back(line.substr(line.find(": ") + 2));
  }
  ASSERT_FALSE(transitions.empty());
  EXPECT_EQ(transitions.front().rfind("Start, ticket ", 0), 0u) << transitions.front();
  EXPECT_NE(transitions.front().find(" Idle -> Starting, instance Alive: Proceed"),
            std::string::npos)
      << transitions.front();
  const auto closing =
      std::find_if(transitions.begin(), transitions.end(),
                   [](const std::string& t) { return t.rfind("Closing, ticket ", 0) == 0; });
  ASSERT_NE(closing, transitions.end()) << traced.err;
  EXPECT_NE(closing->find(" -> Closed, instance "), std::string::npos) << *closing;
}

}  // namespace
