// orvane and curl side by side: the same command line against the loopback servers gives the same
// exit status and the same parts of the response that matter.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <fixtures/servers.h>

#include "run_program.h"

namespace {

using tool_test::ReadFile;
using tool_test::RunProgram;
using tool_test::TResult;

enum class TCompare {
  Status,   // the exit status only
  Stdout,   // and standard output byte for byte
  Needles,  // and whether each needle is in standard output (it must be in curl's)
  File,     // and the file "{dir}/out" byte for byte
  JarHas,   // and the needles are in the cookie jar "{dir}/jar"
};

struct TCase {
  std::vector<std::string> args;
  TCompare compare;
  std::vector<std::string> needles = {};
  std::string input = "";
};

std::string Replace(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

class OrvaneLikeCurl : public ::testing::Test {
 protected:
  static std::string Local(int port) { return "http://127.0.0.1:" + std::to_string(port); }
  static std::string Tls(int port) { return "https://localhost:" + std::to_string(port); }

  OrvaneLikeCurl() {
    const auto& nginx = fixtures::StartNginx();
    const auto& httpbin = fixtures::StartHttpbin();
    const auto& squid = fixtures::StartSquid();
    const auto& fault = fixtures::StartFaultServer();
    for (uint64_t size : {1, 10, 100, 100000}) nginx.File(size);
    dataFile_ = dataDir_.Path() + "/body.txt";
    std::ofstream(dataFile_, std::ios::binary) << "l1=a\r\nl2=b\n";
    writeOutFile_ = dataDir_.Path() + "/format.txt";
    std::ofstream(writeOutFile_, std::ios::binary) << "%{http_code}\\n\n%{size_download}\r\n";
    headerFile_ = dataDir_.Path() + "/headers.txt";
    std::ofstream(headerFile_, std::ios::binary) << "X-From-File: 1\r\n\nnot a header\n";
    values_ = {
        {"{hb}", Local(httpbin.port)},
        {"{hbuser}", "http://user:p%3Bw@127.0.0.1:" + std::to_string(httpbin.port)},
        {"{ng}", Local(nginx.http_port)},
        {"{ngs}", Tls(nginx.https_port)},
        {"{expired}", Tls(nginx.https_expired_port)},
        {"{wrongname}", Tls(nginx.https_wrong_name_port)},
        {"{unknownca}", Tls(nginx.https_unknown_ca_port)},
        {"{ca}", nginx.ca_file},
        {"{squid}", "127.0.0.1:" + std::to_string(squid.port)},
        {"{squidauth}", "127.0.0.1:" + std::to_string(squid.auth_port)},
        {"{proxyuser}", squid.user + ":" + squid.password},
        {"{closed}", std::to_string(fixtures::ClosedPort())},
        {"{fault}", Local(fault.port)},
        {"{blackhole}", Local(fault.blackhole_port)},
        {"{datafile}", dataFile_},
        {"{headerfile}", headerFile_},
        {"{writeoutfile}", writeOutFile_},
    };
  }

  TResult Run(const std::vector<std::string>& program, const TCase& c, const std::string& dir) {
    tool_test::TRun run{.argv = program, .input = c.input, .workingDir = dir};
    std::map<std::string, std::string> values = values_;
    values["{dir}"] = dir;
    for (const std::string& arg : c.args) run.argv.push_back(Replace(arg, values));
    return RunProgram(run);
  }

  static std::string Compact(std::string json) {
    return Replace(std::move(json), {{"\": ", "\":"}});
  }

  // Every command line runs in both of orvane's modes.
  void Compare(const TCase& c) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const tool_test::TTempDir curlTemp("curl_run");
    const std::string& curlDir = curlTemp.Path();
    TResult curl = Run({"/usr/bin/curl"}, c, curlDir);
    if (c.compare == TCompare::Needles) curl.out = Compact(curl.out);
    for (const bool async : {false, true}) {
      SCOPED_TRACE(async ? "orvane --async" : "orvane");
      const tool_test::TTempDir orvaneTemp("orvane_run");
      const std::string& orvaneDir = orvaneTemp.Path();
      std::vector<std::string> program = {ORVANE_PROGRAM};
      if (async) program.emplace_back("--async");
      TResult orvane = Run(program, c, orvaneDir);
      if (c.compare == TCompare::Needles) orvane.out = Compact(orvane.out);
      Expect(c, orvane, orvaneDir, curl, curlDir);
    }
  }

  void Expect(const TCase& c, const TResult& orvane, const std::string& orvaneDir,
              const TResult& curl, const std::string& curlDir) {
    EXPECT_EQ(orvane.status, curl.status) << "orvane: " << orvane.err << "\ncurl: " << curl.err;
    switch (c.compare) {
      case TCompare::Status:
        break;
      case TCompare::Stdout:
        EXPECT_TRUE(orvane.out == curl.out) << orvane.out << "\n--\n" << curl.out;
        break;
      case TCompare::Needles:
        for (const std::string& needle : c.needles) {
          // httpbin writes JSON with or without blanks after the colons, as its version does.
          const std::string wanted = Compact(Replace(needle, values_));
          EXPECT_NE(curl.out.find(wanted), std::string::npos)
              << "curl lacks " << wanted << curl.out;
          EXPECT_NE(orvane.out.find(wanted), std::string::npos) << "orvane lacks " << wanted << "\n"
                                                                << orvane.out << orvane.err;
        }
        break;
      case TCompare::File:
        EXPECT_TRUE(ReadFile(orvaneDir + "/out") == ReadFile(curlDir + "/out")) << "files differ";
        EXPECT_FALSE(ReadFile(curlDir + "/out").empty());
        break;
      case TCompare::JarHas:
        for (const std::string& needle : c.needles) {
          EXPECT_NE(ReadFile(curlDir + "/jar").find(needle), std::string::npos) << needle;
          EXPECT_NE(ReadFile(orvaneDir + "/jar").find(needle), std::string::npos) << needle;
        }
        break;
    }
  }

  const tool_test::TTempDir dataDir_{"orvane_data"};
  std::string dataFile_;
  std::string headerFile_;
  std::string writeOutFile_;
  std::map<std::string, std::string> values_;
};

TEST_F(OrvaneLikeCurl, BodiesHeadersAndOutputs) {
  const TCase cases[] = {
      {{"-s", "{ng}/files/100000"}, TCompare::Stdout},
      {{"-sI", "{ng}/files/10"},
       TCompare::Needles,
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 10\r\n"}},
      {{"-si", "{ng}/files/10"}, TCompare::Needles, {"HTTP/1.1 200 OK\r\n", "\r\n\r\n"}},
      {{"-s", "-o", "{dir}/out", "{ng}/files/100000"}, TCompare::File},
      {{"-s", "-O", "{ng}/files/100"}, TCompare::Status},
      {{"-s", "-o", "/dev/full", "{ng}/files/100000"}, TCompare::Status},
      {{"-s", "-w", "%{http_code} %{size_download} %{url_effective}\\n", "{ng}/files/100"},
       TCompare::Stdout},
      // The -w variables curl documents, %header{name}, %{stderr} and -w @FILE.
      {{"-s", "-o", "/dev/null", "-w",
        "%{num_connects} %{num_headers} %{remote_ip} %{remote_port} %{scheme} %{http_version} "
        "%{content_type} %header{Content-Length} %{method}%{stderr}%{http_code}",
        "{ng}/files/10"},
       TCompare::Stdout},
      {{"-s", "-w", "%{redirect_url}", "{ng}/redirect/2"}, TCompare::Stdout},
      {{"-s", "-o", "/dev/null", "-w", "@{writeoutfile}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "-A", "agent/9", "{hb}/user-agent"},
       TCompare::Needles,
       {"\"user-agent\": \"agent/9\""}},
      {{"-s", "-H", "X-Test: 1", "{hb}/headers"}, TCompare::Needles, {"\"X-Test\": \"1\""}},
      {{"-s", "--compressed", "{hb}/gzip"}, TCompare::Needles, {"\"gzipped\": true"}},
      // Every coding curl decodes; a coding that is not valid exits 61.
      {{"-s", "--compressed", "{hb}/deflate"}, TCompare::Needles, {"\"deflated\": true"}},
      {{"-s", "--compressed", "{hb}/brotli"}, TCompare::Needles, {"\"brotli\": true"}},
      {{"-s", "--compressed", "{fault}/bad-gzip"}, TCompare::Status},
      {{"-s", "-b", "c1=v1", "{hb}/cookies"}, TCompare::Needles, {"\"c1\": \"v1\""}},
      {{"-s", "-c", "{dir}/jar", "{hb}/cookies/set?k=v"}, TCompare::JarHas, {"\tk\tv"}},
      // A redirect's cookies go into the jar, and out in one Cookie line with the -b text.
      {{"-sL", "-c", "{dir}/jar", "{hb}/cookies/set?k=v"}, TCompare::JarHas, {"\tk\tv"}},
      {{"-sL", "-b", "x=1;y=2", "{hb}/cookies/set?k=v"},
       TCompare::Needles,
       {"\"x\": \"1\"", "\"y\": \"2\""}},
      {{"-sL", "-b", "x=1;y=2", "-c", "{dir}/jar", "{hb}/cookies/set?k=v"},
       TCompare::Needles,
       {"\"k\": \"v\"", "\"x\": \"1\"", "\"y\": \"2\""}},
      {{"-s", "--", "{ng}/files/10"}, TCompare::Stdout},
      // curl's default Accept; "Name;" sends a header empty, "Name:" takes one away.
      {{"-s", "{hb}/headers"}, TCompare::Needles, {"\"Accept\": \"*/*\""}},
      {{"-s", "-H", "Accept:", "-H", "X-Empty;", "-H", "no header", "{hb}/headers"},
       TCompare::Needles,
       {"\"X-Empty\": \"\""}},
      {{"-s", "-H", "@{headerfile}", "--referer", "http://from.test/", "{hb}/headers"},
       TCompare::Needles,
       {"\"X-From-File\": \"1\"", "\"Referer\": \"http://from.test/\""}},
      // -i writes every hop's header block as it came (bare LF, trailing blanks).
      {{"-si", "-L", "{fault}/bare-lf-redirect"}, TCompare::Stdout},
      {{"--bogus", "{ng}/files/10"}, TCompare::Status},
      {{"-s"}, TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

// A 32-bit count printed 405032704 here.
TEST_F(OrvaneLikeCurl, SizeDownloadPastFourGibibytes) {
#ifdef __SANITIZE_THREAD__
  // Three runs of 4.7 GB take minutes under the thread sanitizer; the count past 4 GiB is the
  // same arithmetic in every build, and the component's own case runs here too.
  GTEST_SKIP() << "too slow under the thread sanitizer";
#endif
  const std::string path = fixtures::StartNginx().ZeroFile(4'700'000'000);
  Compare({{"-s", "-o", "/dev/null", "-w", "%{size_download}", "{ng}" + path}, TCompare::Stdout});
}

TEST_F(OrvaneLikeCurl, RequestBodies) {
  const TCase cases[] = {
      {{"-s", "-d", "a=1", "-d", "b=2", "{hb}/post"},
       TCompare::Needles,
       {"\"a\": \"1\"", "\"b\": \"2\"", "application/x-www-form-urlencoded"}},
      {{"-s", "-d", "x", "-H", "Content-Type: text/plain", "{hb}/post"},
       TCompare::Needles,
       {"\"data\": \"x\"", "\"Content-Type\": \"text/plain\""}},
      {{"-s", "-d", "@{datafile}", "{hb}/post"}, TCompare::Needles, {"\"l1\": \"al2=b\""}},
      {{"-s", "--data-binary", "@{datafile}", "-H", "Content-Type: text/plain", "{hb}/post"},
       TCompare::Needles,
       {"\"data\": \"l1=a\\r\\nl2=b\\n\""}},
      {{"-s", "--data-raw", "@x", "{hb}/post"}, TCompare::Needles, {"\"@x\": \"\""}},
      {{"-s", "-d", "@-", "{hb}/post"}, TCompare::Needles, {"\"k\": \"v\""}, "k=v"},
      {{"-s", "--json", "{\"j\": 1}", "{hb}/post"},
       TCompare::Needles,
       {"\"j\": 1", "\"Content-Type\": \"application/json\"", "\"Accept\": \"application/json\""}},
      {{"-s", "-X", "PUT", "-d", "z=1", "{hb}/put"}, TCompare::Needles, {"\"z\": \"1\""}},
      {{"-s", "-X", "DELETE", "{hb}/delete"}, TCompare::Needles, {"\"url\""}},
      // A data file that cannot be read is an empty piece, with a warning.
      {{"-s", "-d", "@{dir}/missing", "-d", "k=v", "{hb}/post"},
       TCompare::Needles,
       {"\"k\": \"v\""}},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, StatusesRedirectsAndAuthentication) {
  const TCase cases[] = {
      {{"-s", "{hb}/status/404"}, TCompare::Status},
      {{"-sf", "{hb}/status/404"}, TCompare::Status},
      {{"-s", "-w", "%{http_code} %{url_effective}", "{ng}/redirect/2"}, TCompare::Stdout},
      {{"-sL", "{ng}/redirect/2"}, TCompare::Stdout},
      {{"-sL", "-w", "%{url_effective} %{http_code}", "{ng}/redirect/1"}, TCompare::Stdout},
      {{"-sL", "--max-redirs", "1", "{ng}/redirect/3"}, TCompare::Status},
      // --max-redirs 0: the redirect is written and exits 47; an empty Location ends at once.
      {{"-siL", "--max-redirs", "0", "-w", "%{redirect_url}", "{fault}/bare-lf-redirect"},
       TCompare::Stdout},
      {{"-siL", "{fault}/empty-location"}, TCompare::Stdout},
      {{"-s", "-u", "user:pass", "{hb}/basic-auth/user/pass"},
       TCompare::Needles,
       {"\"authenticated\": true"}},
      {{"-s", "--digest", "-u", "user:pass", "{hb}/digest-auth/auth/user/pass"},
       TCompare::Needles,
       {"\"authenticated\": true"}},
      {{"-s", "-u", "user:wrong", "{hb}/basic-auth/user/pass"}, TCompare::Status},
      {{"-sf", "-u", "user:wrong", "{hb}/basic-auth/user/pass"}, TCompare::Status},
      // -u sends Basic with the first request, as do a URL's user and password.
      {{"-s", "-u", "user:pa:ss", "{hb}/headers"},
       TCompare::Needles,
       {"\"Authorization\": \"Basic dXNlcjpwYTpzcw==\""}},
      {{"-s", "{hbuser}/headers"},
       TCompare::Needles,
       {"\"Authorization\": \"Basic dXNlcjpwO3c=\""}},
      {{"-si", "-u", "user:wrong", "{hb}/basic-auth/user/pass"},
       TCompare::Needles,
       {"HTTP/1.1 401 UNAUTHORIZED\r\n"}},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, TlsProxiesAndFailures) {
  const TCase cases[] = {
      {{"-s", "--cacert", "{ca}", "{ngs}/files/10"}, TCompare::Stdout},
      {{"-s", "{unknownca}/files/10"}, TCompare::Status},
      {{"-sk", "{unknownca}/files/10"}, TCompare::Stdout},
      {{"-s", "--cacert", "{ca}", "{expired}/files/10"}, TCompare::Status},
      {{"-s", "--cacert", "{ca}", "{wrongname}/files/10"}, TCompare::Status},
      {{"-s", "-x", "{squid}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "-x", "{squid}", "--cacert", "{ca}", "{ngs}/files/10"}, TCompare::Stdout},
      {{"-s", "-x", "{squidauth}", "-U", "{proxyuser}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "-x", "{squidauth}", "-U", "proxyuser:wrong", "{ng}/files/10"}, TCompare::Status},
      {{"-s", "-x", "{squidauth}", "{ng}/files/10"}, TCompare::Status},
      {{"-s", "-x", "{squidauth}", "--cacert", "{ca}", "{ngs}/files/10"}, TCompare::Status},
      {{"-s", "-x", "{squidauth}", "-U", "{proxyuser}", "--cacert", "{ca}", "{ngs}/files/10"},
       TCompare::Stdout},
      {{"-s", "-x", "127.0.0.1:{closed}", "{ng}/files/10"}, TCompare::Status},
      {{"-s", "http://127.0.0.1:{closed}/"}, TCompare::Status},
      {{"-s", "-m", "0.5", "{fault}/never-answer"}, TCompare::Status},
      {{"-s", "--connect-timeout", "0.5", "{blackhole}/"}, TCompare::Status},
      {{"-s", "{fault}/reset-before-headers"}, TCompare::Status},
      {{"-s", "-o", "{dir}/out", "{fault}/reset-mid-body"}, TCompare::File},
      // curl's exit status for each class of failure, with the header lines that came first.
      {{"-s", "{fault}/close-before-headers"}, TCompare::Status},
      {{"-s", "{fault}/garbage-status"}, TCompare::Status},
      {{"-si", "{fault}/truncated-chunked"}, TCompare::Stdout},
      {{"-si", "{fault}/overflowing-chunk"}, TCompare::Stdout},
      {{"-si", "{fault}/giant-header"}, TCompare::Stdout},
  };
  for (const TCase& c : cases) Compare(c);
}

}  // namespace
