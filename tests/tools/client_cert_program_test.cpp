// The program's client certificates beside curl's, and the message of a refused handshake.
#include <gtest/gtest.h>

#include <fixtures/servers.h>

#include "run_program.h"

namespace {

using tool_test::RunProgram;
using tool_test::TResult;
using tool_test::TRun;

TResult RunAgainst(const std::string& program, int port, std::vector<std::string> args) {
  const auto& nginx = fixtures::StartNginx();
  TRun run{.argv = {program, "-s", "-S", "--cacert", nginx.ca_file, "-w", "%{http_code}", "-o",
                    "/dev/null"}};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.argv.push_back("https://localhost:" + std::to_string(port) + nginx.File(10));
  return RunProgram(run);
}

TEST(ProgramClientCertificate, NginxGetsWhatCurlSends) {
  const auto& nginx = fixtures::StartNginx();
  const fixtures::ClientCertificates& client = nginx.client;
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"--cert", client.wrong_certificate, "--key", client.wrong_key},
      {"--cert", client.certificate, "--key", client.key},
      {"--cert", client.combined},
      {"--cert", client.certificate, "--key", client.encrypted_key, "--pass", client.password},
      {"--cert", client.certificate + ":" + client.password, "--key", client.encrypted_key},
  };
  for (const auto& args : runs) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    SCOPED_TRACE(line);
    const TResult curl = RunAgainst("/usr/bin/curl", nginx.https_client_cert_port, args);
    const TResult orvane = RunAgainst(ORVANE_PROGRAM, nginx.https_client_cert_port, args);
    EXPECT_EQ(orvane.status, curl.status) << orvane.err << "\n" << curl.err;
    EXPECT_EQ(orvane.out, curl.out);
  }
}

TEST(ProgramClientCertificate, Pkcs12WithItsPassword) {
  const auto& nginx = fixtures::StartNginx();
  const TResult orvane = RunAgainst(ORVANE_PROGRAM, nginx.https_client_cert_port,
                                    {"--cert", nginx.client.pkcs12 + ":" + nginx.client.password});
  EXPECT_EQ(orvane.status, 0) << orvane.err;
  EXPECT_EQ(orvane.out, "200");
}

TEST(ProgramClientCertificate, RefusedHandshakeSaysWhatWasWanted) {
  const int port = fixtures::StartCertificateRequiringServer().port;
  const TResult orvane = RunAgainst(ORVANE_PROGRAM, port, {});
  EXPECT_EQ(orvane.status, 35);
  EXPECT_NE(orvane.err.find("refused for want of a client certificate"), std::string::npos)
      << orvane.err;
  EXPECT_NE(orvane.err.find("(error 12044)"), std::string::npos) << orvane.err;
}

}  // namespace
