// The request tests trust the loopback servers' test CA, set before any request is made, and end
// once the library has delivered every notification of the handles they closed.
#include "notification_pool.h"
#include "request_support.h"

namespace orvane_test {

namespace {

class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1); }
  void TearDown() override { wininet::NotificationPool::Instance().AwaitIdle(); }
};

[[maybe_unused]] ::testing::Environment* const Trust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCa);

}  // namespace
}  // namespace orvane_test
