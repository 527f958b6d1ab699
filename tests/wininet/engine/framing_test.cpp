// Responses whose framing or header lines are invalid end the request with their own code,
// in a synchronous and an asynchronous session.
#include <gtest/gtest.h>

#include <fixtures/servers.h>

#include "client.h"

namespace engine_test {
namespace {

class WininetFraming : public testing::TestWithParam<Mode> {};

TEST_P(WininetFraming, InvalidResponsesEndInTheirOwnCodes) {
  const auto& faults = fixtures::StartFaultServer();
  struct Case {
    const char* path;
    DWORD error;
  };
  const Case cases[] = {
      {"/conflicting-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/overflowing-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/unparseable-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/overflowing-chunk", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/bare-cr-header", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/nul-header", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/many-headers", ERROR_INSUFFICIENT_BUFFER},
      {"/giant-header", ERROR_INSUFFICIENT_BUFFER},
  };
  Client client(GetParam());
  for (const Case& c : cases) {
    const Outcome outcome = client.Run({.host = faults.host, .port = faults.port, .path = c.path});
    EXPECT_EQ(outcome.error, c.error) << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, WininetFraming, testing::Values(Mode::kSync, Mode::kAsync),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace engine_test
