// The request tests trust the loopback servers' test CA; set before any request is made.
#include <netinet/in.h>
#include <sys/socket.h>

#include "request_support.h"

namespace orvane_test {

// A port bound and never listened on, held for the life of the process: a connection to it is
// refused, and no other process can take it meanwhile.
int ClosedPort() {
  static const int port = [] {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }();
  return port;
}

namespace {

class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1); }
};

[[maybe_unused]] ::testing::Environment* const Trust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCa);

}  // namespace
}  // namespace orvane_test
