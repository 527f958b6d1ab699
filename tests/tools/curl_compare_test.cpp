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
  FileHas,  // and the needles are in the file "{dir}/out"
  Files,    // and standard output, and each file the needles name in {dir}, byte for byte
  Retries,  // and standard output, and as many retry warnings on standard error
  ErrHas,   // and standard output, and the needles are in standard error
};

// How many times a program's standard error says it will retry.
size_t RetryWarnings(const std::string& err) {
  size_t count = 0;
  for (size_t at = err.find("retry in "); at != std::string::npos;
       at = err.find("retry in ", at + 1))
    ++count;
  return count;
}

struct TCase {
  std::vector<std::string> args;
  TCompare compare;
  std::vector<std::string> needles = {};
  std::string input = "";
  std::string outFile = "";  // what "{dir}/out" holds before the run ("" for no file)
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
        {"{ngport}", std::to_string(nginx.http_port)},
        {"{ngsport}", std::to_string(nginx.https_port)},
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
    std::map<std::string, std::string> values = values_;
    values["{dir}"] = dir;
    if (!c.outFile.empty()) std::ofstream(dir + "/out", std::ios::binary) << c.outFile;
    tool_test::TRun run{.argv = program, .input = Replace(c.input, values), .workingDir = dir};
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
      case TCompare::Files:
        EXPECT_TRUE(orvane.out == curl.out) << orvane.out << "\n--\n" << curl.out;
        for (const std::string& name : c.needles) {
          EXPECT_TRUE(ReadFile(orvaneDir + "/" + name) == ReadFile(curlDir + "/" + name))
              << name << " differs";
          EXPECT_FALSE(ReadFile(curlDir + "/" + name).empty()) << name;
        }
        break;
      case TCompare::Retries:
        EXPECT_TRUE(orvane.out == curl.out) << orvane.out << "\n--\n" << curl.out;
        EXPECT_EQ(RetryWarnings(orvane.err), RetryWarnings(curl.err)) << orvane.err << "\n--\n"
                                                                      << curl.err;
        break;
      case TCompare::ErrHas:
        EXPECT_TRUE(orvane.out == curl.out) << orvane.out << "\n--\n" << curl.out;
        for (const std::string& needle : c.needles) {
          EXPECT_NE(curl.err.find(needle), std::string::npos) << "curl lacks " << needle;
          EXPECT_NE(orvane.err.find(needle), std::string::npos) << "orvane lacks " << needle;
        }
        break;
      case TCompare::FileHas:
        for (const std::string& needle : c.needles) {
          const std::string wanted = Replace(needle, values_);
          EXPECT_NE(ReadFile(curlDir + "/out").find(wanted), std::string::npos)
              << "curl lacks " << wanted << "\n"
              << ReadFile(curlDir + "/out");
          EXPECT_NE(ReadFile(orvaneDir + "/out").find(wanted), std::string::npos)
              << "orvane lacks " << wanted << "\n"
              << ReadFile(orvaneDir + "/out");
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

// Options of curl's beyond the basics, each beside curl.
TEST_F(OrvaneLikeCurl, SeveralUrls) {
  const TCase cases[] = {
      // The n-th -o or -O is the n-th URL's, wherever it stands; the rest go to standard output.
      {{"-s", "{ng}/files/1", "-o", "{dir}/a", "--url", "{ng}/files/10", "-O", "{ng}/files/100",
        "-o", "{dir}/c", "{ng}/files/100000", "-w", "[%{http_code} %{size_download}]"},
       TCompare::Files,
       {"a", "10", "c"}},
      {{"-s", "-o", "{dir}/a", "{ng}/files/10", "{ng}/files/100"}, TCompare::Files, {"a"}},
      // The exit status is the last transfer's.
      {{"-s", "http://127.0.0.1:{closed}/", "{ng}/files/10"}, TCompare::Stdout},
      {{"-sf", "{ng}/files/10", "{hb}/status/404", "-o", "/dev/null"}, TCompare::Stdout},
      {{"-s", "--url", "{ng}/files/10", "--url", "{ng}/files/1"}, TCompare::Stdout},
      {{"-s", "-o", "/dev/null", "-o", "/dev/null", "{ng}/files/10"}, TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, TransfersSideBySide) {
  const TCase cases[] = {
      {{"-s", "-Z", "{ng}/files/1", "-o", "{dir}/a", "{ng}/files/10", "-o", "{dir}/b",
        "{ng}/files/100000", "-o", "{dir}/c", "-O", "{ng}/files/100"},
       TCompare::Files,
       {"a", "b", "c", "100"}},
      {{"-s", "--parallel", "--parallel-max", "1", "{ng}/files/10", "-o", "{dir}/a",
        "{hb}/status/404", "-o", "{dir}/b", "{ng}/files/100"},
       TCompare::Files,
       {"a"}},
      // The first failure gives the exit status, wherever it stands.
      {{"-s", "-Z", "{ng}/files/10", "http://127.0.0.1:{closed}/", "-o", "/dev/null", "-o",
        "/dev/null"},
       TCompare::Status},
      {{"-sf", "-Z", "{hb}/status/404", "{ng}/files/10", "-o", "/dev/null", "-o", "/dev/null"},
       TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, Forms) {
  const TCase cases[] = {
      // The same parts give the same length: the boundary and each part's lines match curl's.
      {{"-s", "-F", "a=1", "-F", "up=@{datafile};type=text/x-foo", "-F", "b=<{datafile}", "-F",
        "n=x;type=text/plain;filename=n.txt", "{hb}/post"},
       TCompare::Needles,
       {"\"a\": \"1\"", "\"n\": \"x\"", "\"up\": \"l1=a\\r\\nl2=b\\n\"",
        "\"b\": \"l1=a\\r\\nl2=b\\n\"", "\"Content-Length\": \"522\"",
        "multipart/form-data; boundary=------------------------"}},
      {{"-s", "-F", "a=x;y", "-F", "b=\"q;r\"", "{hb}/post"},
       TCompare::Needles,
       {"\"a\": \"x\"", "\"b\": \"q;r\""}},
      {{"-s", "-X", "PUT", "-F", "a=1", "{hb}/put"}, TCompare::Needles, {"\"a\": \"1\""}},
      {{"-s", "-F", "a=@{dir}/missing", "{hb}/post"}, TCompare::Status},
      {{"-s", "-F", "a=1", "-d", "b=2", "{hb}/post"}, TCompare::Status},
      {{"-s", "-F", "no-equals-sign", "{hb}/post"}, TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, QueriesAndEncodedData) {
  const TCase cases[] = {
      {{"-s", "-G", "-d", "a=1", "--data-urlencode", "c=x y&z", "--data-urlencode",
        "=raw =", "--data-urlencode", "n@{datafile}", "--data-urlencode", "plain&", "{hb}/get",
        "-w", "%{url_effective}"},
       TCompare::Needles,
       {"\"c\": \"x y&z\"", "\"raw =\": \"\"", "\"n\": \"l1=a\\r\\nl2=b\\n\"",
        "{hb}/get?a=1&c=x+y%26z&raw+%3d&n=l1%3da%0d%0al2%3db%0a&plain%26"}},
      // Escapes in the URL are sent as written.
      {{"-s", "{hb}/get?c=a%26b&n=%0A"}, TCompare::Needles, {"\"c\": \"a&b\"", "\"n\": \"\\n\""}},
      {{"-s", "-o", "/dev/null", "-G", "-d", "q=%3D", "-w", "%{url_effective} %{http_code}",
        "{hb}/get?x=%3D"},
       TCompare::Stdout},
      {{"-s", "-o", "/dev/null", "-G", "-I", "-d", "q=1", "-w", "%{url_effective} %{http_code}",
        "{hb}/get"},
       TCompare::Stdout},
      {{"-s", "-G", "-d", "b=x y", "{hb}/get"}, TCompare::Status},
      {{"-s", "--data-urlencode", "c=x y&z", "--data-urlencode", "@{datafile}", "-d", "e=1",
        "{hb}/post"},
       TCompare::Needles,
       {"\"c\": \"x y&z\"", "\"l1=a\\r\\nl2=b\\n\": \"\"", "\"e\": \"1\""}},
  };
  for (const TCase& c : cases) Compare(c);
}

// The config files come on standard input ("-K -").
TEST_F(OrvaneLikeCurl, ConfigFiles) {
  const TCase cases[] = {
      {{"-K", "-"},
       TCompare::Stdout,
       {},
       "# a comment\n  url = \"{ng}/files/10\"\nsilent\n--write-out \"[%{http_code}\\t]\\n\"\n"},
      {{"-s", "-K", "-", "-o", "/dev/null", "{ng}/files/10"},
       TCompare::Stdout,
       {},
       "bogus-option\nwrite-out: \"%{http_code}\"\nsilent yes\n"},
      {{"-K", "-"},
       TCompare::Files,
       {"o1", "o2"},
       "silent\nurl {ng}/files/1\noutput \"{dir}/o1\"\nurl {ng}/files/10\n-o {dir}/o2\n"},
      {{"-s", "-K", "{dir}/missing", "{ng}/files/1"}, TCompare::Status},
      {{"-sK", "-", "{hb}/headers"},
       TCompare::Needles,
       {"\"X-A\": \"1 2\""},
       "header = \"X-A: 1 2\"\n"},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, FailuresRangesAndLimits) {
  const TCase cases[] = {
      {{"-s", "--fail-with-body", "{ng}/status/404"}, TCompare::Stdout},
      {{"-s", "--fail-with-body", "-o", "{dir}/out", "{ng}/status/503"}, TCompare::File},
      {{"-s", "--fail-with-body", "-u", "user:wrong", "{hb}/basic-auth/user/pass"},
       TCompare::Status},
      {{"-s", "-f", "--fail-with-body", "{ng}/files/1"}, TCompare::Status},
      {{"-s", "--max-filesize", "1k", "-o", "{dir}/out", "{ng}/files/100000"}, TCompare::Status},
      {{"-s", "--max-filesize", "100", "{ng}/files/100"}, TCompare::Stdout},
      {{"-s", "-I", "--max-filesize", "50", "{ng}/files/100"}, TCompare::Status},
      {{"-s", "--max-filesize", "1x", "{ng}/files/1"}, TCompare::Status},
      {{"-s", "-r", "0-3", "-w", " %{http_code}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "--range", "5", "-w", " %{http_code}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "-r", "-4", "-w", " %{http_code}", "{ng}/files/10"}, TCompare::Stdout},
      {{"-s", "-r", "20-30", "-o", "/dev/null", "-w", "%{http_code}", "{ng}/files/10"},
       TCompare::Stdout},
      {{"-s", "--create-dirs", "-o", "{dir}/d1/d2/out", "{ng}/files/10"},
       TCompare::Files,
       {"d1/d2/out"}},
      {{"-s", "-o", "{dir}/d3/out", "{ng}/files/10"}, TCompare::Status},
      {{"-s", "--oauth2-bearer", "tok", "{hb}/bearer"}, TCompare::Needles, {"\"token\": \"tok\""}},
      {{"-s", "--oauth2-bearer", "tok", "-H", "Authorization: Bearer other", "{hb}/bearer"},
       TCompare::Needles,
       {"\"token\": \"other\""}},
  };
  for (const TCase& c : cases) Compare(c);
}

// Each wait between attempts is a second (curl's shortest).
TEST_F(OrvaneLikeCurl, RetriesOfTransientFailures) {
  const TCase cases[] = {
      {{"--retry", "1", "-o", "/dev/null", "-w", "[%{http_code}]", "{hb}/status/503"},
       TCompare::Retries},
      {{"-f", "--retry", "1", "--retry-delay", "1", "-o", "/dev/null", "{hb}/status/500"},
       TCompare::Retries},
      {{"--retry", "2", "-o", "/dev/null", "-w", "[%{http_code}]", "{hb}/status/404"},
       TCompare::Retries},
      {{"--retry", "1", "http://127.0.0.1:{closed}/"}, TCompare::Retries},
      {{"--retry", "1", "--retry-connrefused", "http://127.0.0.1:{closed}/"}, TCompare::Retries},
      {{"--retry", "1", "--retry-all-errors", "-o", "/dev/null", "{fault}/reset-before-headers"},
       TCompare::Retries},
      // The second attempt ends after the second that allows retries.
      {{"--retry", "3", "--retry-max-time", "1", "-m", "0.4", "{fault}/never-answer"},
       TCompare::Retries},
      {{"-s", "--retry", "1", "-o", "/dev/null", "-w", "[%{http_code}]", "{hb}/status/429"},
       TCompare::Retries},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, UploadsAndResumes) {
  const std::string start = fixtures::Pattern(0, 40);
  const std::string whole = fixtures::Pattern(0, 100);
  const TCase cases[] = {
      {{"-s", "-T", "{datafile}", "{hb}/put"},
       TCompare::Needles,
       {"\"data\": \"l1=a\\r\\nl2=b\\n\"", "\"Content-Length\": \"11\""}},
      // A URL ending in '/' gets the file's name.
      {{"-s", "-T", "{datafile}", "-o", "/dev/null", "-w", "%{url_effective}", "{hb}/anything/"},
       TCompare::Stdout},
      {{"-s", "-T", "{datafile}", "-o", "/dev/null", "-w", "%{url_effective}", "{hb}/anything/?q"},
       TCompare::Stdout},
      {{"-s", "-T", "-", "{hb}/put"}, TCompare::Needles, {"\"data\": \"piped\""}, "piped"},
      {{"-s", "-T", "{datafile}", "-X", "POST", "{hb}/post"},
       TCompare::Needles,
       {"\"data\": \"l1=a\\r\\nl2=b\\n\""}},
      {{"-s", "-T", "{dir}/missing", "{hb}/put"}, TCompare::Status},
      {{"-s", "-T", "{datafile}", "-d", "a=1", "{hb}/put"}, TCompare::Status},
      // -C -: the rest is added to the file; a whole file stays; a server without ranges fails.
      {{"-s", "-C", "-", "-o", "{dir}/out", "-w", "%{http_code} %{size_download}",
        "{ng}/files/100"},
       TCompare::Files,
       {"out"},
       "",
       start},
      {{"-s", "-C", "-", "-o", "{dir}/out", "-w", "%{http_code} %{size_download}",
        "{ng}/files/100"},
       TCompare::Files,
       {"out"},
       "",
       whole},
      {{"-s", "-C", "-", "-o", "{dir}/out", "{hb}/bytes/100"}, TCompare::Files, {"out"}, "", start},
      {{"-s", "-C", "-", "-o", "{dir}/out", "{ng}/files/100"}, TCompare::File},
      {{"-s", "--continue-at", "95", "{ng}/files/100"}, TCompare::Stdout},
      {{"-s", "-C", "x", "{ng}/files/100"}, TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, WriteOutJsonAndUnknownVariables) {
  const TCase cases[] = {
      {{"-s", "-o", "/dev/null", "-w", "%{json}", "{ng}/files/1"},
       TCompare::Needles,
       {"{\"", "\"content_type\":\"application/octet-stream\",", "\"errormsg\":null,",
        "\"exitcode\":0,", "\"http_code\":200,", "\"num_redirects\":0,", "\"response_code\":200,",
        "\"size_download\":1,", "\"url_effective\":\"{ng}/files/1\"", "}"}},
      {{"-s", "-w", "%{json}", "http://127.0.0.1:{closed}/"},
       TCompare::Needles,
       {"\"content_type\":null,", "\"exitcode\":7,", "\"http_code\":0,"}},
      // The warning comes with -s too.
      {{"-s", "-o", "/dev/null", "-w", "%{bogus}[%{http_code}]%{other", "{ng}/files/1"},
       TCompare::ErrHas,
       {"unknown --write-out variable: 'bogus'"}},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, AllowedProtocols) {
  const TCase cases[] = {
      {{"-s", "--proto", "=https", "{ng}/files/1"}, TCompare::Status},
      {{"-s", "--proto", "-http", "{ng}/files/1"}, TCompare::Status},
      {{"-s", "--proto", "-all,http", "{ng}/files/1"}, TCompare::Stdout},
      {{"-s", "--proto", "=ftp,+http,bogus", "{ng}/files/1"}, TCompare::Stdout},
      {{"-s", "--proto", "=https", "--cacert", "{ca}", "{ngs}/files/10"}, TCompare::Stdout},
      // Redirects are held to the list too.
      {{"-s", "-L", "--proto", "=http", "{ng}/to-https"}, TCompare::Status},
      {{"-s", "-L", "--proto", "http,https", "--cacert", "{ca}", "{ng}/to-https"},
       TCompare::Stdout},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, NamesFromContentDisposition) {
  const std::string named = "{hb}/response-headers?Content-Disposition=attachment;%20filename=";
  const TCase cases[] = {
      {{"-s", "-O", "-J", named + "%22x.txt%22"}, TCompare::Files, {"x.txt"}},
      // Folders in the name are left out.
      {{"-s", "-O", "-J", named + "../../y.txt"}, TCompare::Files, {"y.txt"}},
      {{"-s", "--remote-name", "--remote-header-name", "{hb}/response-headers?X=1"},
       TCompare::Files,
       {"response-headers"}},
      // An existing file is not overwritten.
      {{"-s", "-O", "-O", "-J", named + "x.txt", named + "x.txt"}, TCompare::Status},
      {{"-s", "-J", "{hb}/response-headers?X=1"}, TCompare::Stdout},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, NamesAndAddressFamilies) {
  const TCase cases[] = {
      {{"-s", "--resolve", "orvane.invalid:{ngport}:127.0.0.1", "-w", " %{http_code}",
        "http://orvane.invalid:{ngport}/files/10"},
       TCompare::Stdout},
      // The certificate is checked against the name, not the address.
      {{"-s", "--resolve", "localhost:{ngsport}:127.0.0.1", "--cacert", "{ca}",
        "https://localhost:{ngsport}/files/10"},
       TCompare::Stdout},
      {{"-s", "--resolve", "no-port-or-address", "{ng}/files/1"}, TCompare::Status},
      {{"-s", "-4", "http://localhost:{ngport}/files/10"}, TCompare::Stdout},
      {{"-s", "--ipv6", "{ng}/files/10"}, TCompare::Status},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, AsciiTraces) {
  const TCase cases[] = {
      {{"-s", "--trace-ascii", "{dir}/out", "-o", "/dev/null", "{ng}/files/10"},
       TCompare::FileHas,
       {"== Info: Connected to 127.0.0.1 (127.0.0.1) port {ngport}", "=> Send header, ",
        "0000: GET /files/10 HTTP/1.1\n",
        "<= Recv header, 17 bytes (0x11)\n0000: HTTP/1.1 200 OK\n",
        "<= Recv header, 2 bytes (0x2)\n0000: \n<= Recv data, 10 bytes (0xa)\n0000: "}},
      {{"-s", "--trace-ascii", "{dir}/out", "-d", "a=1&b=2", "-o", "/dev/null", "{hb}/post"},
       TCompare::FileHas,
       {"0000: POST /post HTTP/1.1\n", "=> Send data, 7 bytes (0x7)\n0000: a=1&b=2\n"}},
  };
  for (const TCase& c : cases) Compare(c);
}

TEST_F(OrvaneLikeCurl, HeaderDumps) {
  const TCase cases[] = {
      {{"-s", "-D", "{dir}/out", "-o", "/dev/null", "{ng}/files/10"},
       TCompare::FileHas,
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 10\r\n", "\r\n\r\n"}},
      {{"-s", "--dump-header", "-", "{ng}/files/10"},
       TCompare::Needles,
       {"HTTP/1.1 200 OK\r\n", "Accept-Ranges: bytes\r\n\r\n"}},
      // A later URL's block is added to the file.
      {{"-s", "-D", "{dir}/out", "-o", "/dev/null", "-o", "/dev/null", "{ng}/files/1",
        "{hb}/status/404"},
       TCompare::FileHas,
       {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 404 NOT FOUND\r\n"}},
  };
  for (const TCase& c : cases) Compare(c);
}

}  // namespace
