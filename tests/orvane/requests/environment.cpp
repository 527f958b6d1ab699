// The request tests trust the loopback servers' test CA; set before any request is made.
#include "request_support.h"

namespace orvane_test {

namespace {

class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1); }
};

[[maybe_unused]] ::testing::Environment* const Trust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCa);

}  // namespace
}  // namespace orvane_test
