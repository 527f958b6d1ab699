// The program on a terminal (a pseudo-terminal from `script`) and under signals: the progress
// bar, the password prompt, and Ctrl-C or -m ending a download through Stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <fixtures/servers.h>

#include "run_program.h"

namespace {

using tool_test::RunProgram;
using tool_test::TResult;
using tool_test::TRun;

std::string FaultUrl(const std::string& path) {
  const auto& fault = fixtures::StartFaultServer();
  return "http://" + fault.host + ":" + std::to_string(fault.port) + path;
}

// Runs `command` with a pseudo-terminal as its standard streams; script's output is what the
// terminal showed.
TRun OnTerminal(const std::string& command) {
  return TRun{{"/usr/bin/script", "-q", "-e", "-E", "never", "-c", command, "/dev/null"}};
}

TEST(OrvaneTerminal, ShowsAProgressBarOnlyOnATerminalAndNotWithSilent) {
  // 30 bytes dripping every 50 ms: a body that takes longer than a second.
  const std::string url = FaultUrl("/drip?bytes=30");
  const TResult shown =
      RunProgram(OnTerminal(std::string(ORVANE_PROGRAM) + " -o /dev/null '" + url + "'"));
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_NE(shown.out.find("\r["), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("100% 30 B of 30 B"), std::string::npos) << shown.out;

  const TResult silent =
      RunProgram(OnTerminal(std::string(ORVANE_PROGRAM) + " -s -o /dev/null '" + url + "'"));
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out.find('['), std::string::npos) << silent.out;

  const TResult piped = RunProgram(TRun{{ORVANE_PROGRAM, "-o", "/dev/null", url}});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

TEST(OrvaneTerminal, AsksForAMissingPasswordWithoutEchoingIt) {
  const auto& httpbin = fixtures::StartHttpbin();
  const std::string url =
      "http://" + httpbin.host + ":" + std::to_string(httpbin.port) + "/basic-auth/alice/s3cr3t";
  TRun run = OnTerminal(std::string(ORVANE_PROGRAM) + " -s -u alice '" + url + "'");
  run.trigger = "Enter host password for user 'alice':";
  run.input = "s3cr3t\n";
  const TResult result = RunProgram(run);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("\"authenticated\""), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos) << result.out;
}

TEST(OrvaneTerminal, AsksOnceForEveryUrl) {
  const auto& httpbin = fixtures::StartHttpbin();
  const std::string url =
      "http://" + httpbin.host + ":" + std::to_string(httpbin.port) + "/basic-auth/alice/s3cr3t";
  TRun run = OnTerminal(std::string(ORVANE_PROGRAM) + " -s -u alice '" + url + "' '" + url + "'");
  run.trigger = "Enter host password for user 'alice':";
  run.input = "s3cr3t\n";
  const TResult result = RunProgram(run);
  EXPECT_EQ(result.status, 0) << result.out;
  const size_t first = result.out.find("\"authenticated\"");
  ASSERT_NE(first, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"authenticated\"", first + 1), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(run.trigger), result.out.rfind(run.trigger)) << result.out;
}

TEST(OrvaneTerminal, CtrlCAtThePasswordPromptEndsTheProgram) {
  TRun run = OnTerminal(std::string(ORVANE_PROGRAM) + " -u alice '" + FaultUrl("/ok") + "'");
  run.trigger = "Enter host password for user 'alice':";
  run.input = "\003";
  const TResult result = RunProgram(run);
  EXPECT_EQ(result.status, 130) << result.out;
  EXPECT_NE(result.out.find("interrupted at the password prompt"), std::string::npos) << result.out;
}

TEST(OrvaneTerminal, WithoutATerminalAMissingPasswordIsAUsageError) {
  const TResult result = RunProgram(TRun{{ORVANE_PROGRAM, "-u", "alice", FaultUrl("/ok")}});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("no password for user 'alice'"), std::string::npos) << result.err;
}

// Ctrl-C and the -m deadline end a download through Stop; the partial file stays.
TEST(OrvaneInterrupt, EndsTheDownloadAndKeepsThePartialFile) {
  struct Case {
    std::vector<std::string> options;
    bool interrupt;
    int status;
  };
  const Case cases[] = {
      {{}, true, 130},
      {{"--async"}, true, 130},
      {{"-m", "1"}, false, 28},
      {{"--async", "-m", "1"}, false, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const tool_test::TTempDir temp("orvane_interrupt");
    const std::string& dir = temp.Path();
    TRun run{{ORVANE_PROGRAM, "--events", "json", "-o", dir + "/out"}};
    run.argv.insert(run.argv.end(), c.options.begin(), c.options.end());
    run.argv.push_back(FaultUrl("/drip?bytes=200"));  // 10 s of body
    if (c.interrupt) {
      run.trigger = "\"event\":\"data\"";
      run.onTrigger = [](int pid) { kill(pid, SIGINT); };
    }
    const TResult result = RunProgram(run);
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string kept = tool_test::ReadFile(dir + "/out");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 200u);
    EXPECT_TRUE(kept == fixtures::Pattern(0, kept.size())) << "partial file differs";
    EXPECT_NE(result.err.find("kept in " + dir + "/out"), std::string::npos) << result.err;
  }
}

}  // namespace
