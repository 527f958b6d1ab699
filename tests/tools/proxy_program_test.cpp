// The program's proxies beside curl's: the environment's, --noproxy, -U, and the message that
// names the proxy that refused the connection.
#include <gtest/gtest.h>

#include <fixtures/servers.h>

#include <map>

#include "run_program.h"

namespace {

using tool_test::RunProgram;
using tool_test::TResult;
using tool_test::TRun;

struct ProxyRun {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> args;
};

// Replaces the names in braces with addresses and files of the running servers, which are not
// known when the static table of runs is built. The closing brace keeps {ng} from matching inside
// {ngs}. No value may contain its own name, or the inner loop would not end.
std::string Expand(std::string text) {
  const auto& nginx = fixtures::StartNginx();
  const auto& squid = fixtures::StartSquid();
  const std::map<std::string, std::string> values = {
      {"{ng}", "http://127.0.0.1:" + std::to_string(nginx.http_port) + nginx.File(10)},
      {"{ngs}", "https://localhost:" + std::to_string(nginx.https_port) + nginx.File(10)},
      {"{ca}", nginx.ca_file},
      {"{auth}", "127.0.0.1:" + std::to_string(squid.auth_port)},
      {"{proxyuser}", squid.user + ":" + squid.password},
      {"{closed}", "127.0.0.1:" + std::to_string(fixtures::ClosedPort())},
  };
  for (const auto& [name, value] : values) {
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  }
  return text;
}

TResult RunWithProxy(const std::string& program, const ProxyRun& each) {
  // The body goes to /dev/null, so standard output holds only the response code. -S keeps the
  // error text on standard error although -s is given.
  TRun run{.argv = {program, "-s", "-S", "-o", "/dev/null", "-w", "%{http_code}"}};
  for (const std::string& arg : each.args) run.argv.push_back(Expand(arg));
  // RunProgram removes the proxy variables it inherits before it sets these, so a run sees only
  // the proxies named in its row.
  for (const auto& [name, value] : each.environment)
    run.environment.emplace_back(name, Expand(value));
  return RunProgram(run);
}

// Rows hold no expected result, since curl's own run supplies it. A new row needs only a name, an
// environment and arguments.
const ProxyRun kRuns[] = {
    {"EnvironmentProxyRefused", {{"http_proxy", "{closed}"}}, {"{ng}"}},
    {"EnvironmentProxyAsks", {{"http_proxy", "{auth}"}}, {"{ng}"}},
    {"EnvironmentProxyWithCredentials", {{"http_proxy", "{auth}"}}, {"-U", "{proxyuser}", "{ng}"}},
    {"EnvironmentTunnelWithCredentials",
     {{"https_proxy", "{auth}"}},
     {"-U", "{proxyuser}", "--cacert", "{ca}", "{ngs}"}},
    {"AllProxyTunnel",
     {{"all_proxy", "{auth}"}},
     {"-U", "{proxyuser}", "--cacert", "{ca}", "{ngs}"}},
    {"UpperCaseHttpProxyIgnored", {{"HTTP_PROXY", "{closed}"}}, {"{ng}"}},
    {"NoProxyCidr", {{"http_proxy", "{closed}"}, {"no_proxy", "127.0.0.0/8"}}, {"{ng}"}},
    {"NoProxyOption", {{"http_proxy", "{closed}"}}, {"--noproxy", "127.0.0.1", "{ng}"}},
    {"NoProxyOptionOverridesTheVariable",
     {{"http_proxy", "{closed}"}, {"no_proxy", "127.0.0.1"}},
     {"--noproxy", "", "{ng}"}},
    {"NoProxyOptionForTheExplicitProxy", {}, {"-x", "{closed}", "--noproxy", "127.0.0.1", "{ng}"}},
    {"NoProxyOptionNamingAnotherHost", {}, {"-x", "{closed}", "--noproxy", "other.test", "{ng}"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProxyRun. Otherwise a failure would print the raw bytes of the row.
void PrintTo(const ProxyRun& each, std::ostream* out) {
  *out << each.name;
}

class ProgramProxy : public ::testing::TestWithParam<ProxyRun> {};

TEST_P(ProgramProxy, GoesWhereCurlGoes) {
  // One run of curl is the reference for both modes of the program.
  const TResult curl = RunWithProxy("/usr/bin/curl", GetParam());
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "orvane --async" : "orvane");
    ProxyRun each = GetParam();
    if (async) each.args.insert(each.args.begin(), "--async");
    const TResult orvane = RunWithProxy(ORVANE_PROGRAM, each);
    // Only the exit status and the response code must agree. The error texts may differ and are
    // shown to explain a mismatch.
    EXPECT_EQ(orvane.status, curl.status) << "orvane: " << orvane.err << "\ncurl: " << curl.err;
    EXPECT_EQ(orvane.out, curl.out);
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, ProgramProxy, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramProxyMessage, NamesTheEnvironmentsProxyThatRefused) {
  // Expanded once here, so the message is compared with the very port that the program was given.
  // The second expansion in RunWithProxy finds no name left to replace.
  const std::string closed = Expand("{closed}");
  const TResult orvane = RunWithProxy(ORVANE_PROGRAM, {"", {{"http_proxy", closed}}, {"{ng}"}});
  EXPECT_EQ(orvane.status, 7);
  EXPECT_NE(orvane.err.find("cannot connect to proxy http://" + closed), std::string::npos)
      << orvane.err;
}

}  // namespace
