// The test gate: it takes the notification its rule names, and lets go of what it holds when it
// is uninstalled.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <memory>

#include "../../../platform/wininet/src/notification_gate.h"
#include "client.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

TEST(WininetNotificationGate, TakesTheChosenNotificationAndReleasesWhatItHoldsAtItsEnd) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(Mode::kAsync);
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), faults.host.c_str(), faults.port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/drip?bytes=3", nullptr, nullptr,
                                       nullptr, 0, reinterpret_cast<DWORD_PTR>(&recorder));
  auto gate = std::make_unique<wininet::NotificationGate>();
  const auto second_bytes =
      gate->Arm({INTERNET_STATUS_RESPONSE_RECEIVED, nullptr, /*skip=*/1, /*hold=*/false});
  const auto closing = gate->Arm({INTERNET_STATUS_HANDLE_CLOSING, request});
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);
  std::string body;
  ASSERT_EQ(client.ReadAll(request, recorder, body), 0u);
  EXPECT_EQ(body, fixtures::Pattern(0, 3));
  EXPECT_EQ(gate->AwaitHeld(second_bytes), request);
  gate->AwaitPassed(second_bytes);
  EXPECT_GE(recorder.Count(INTERNET_STATUS_RESPONSE_RECEIVED), 2u);

  ASSERT_TRUE(InternetCloseHandle(request));
  EXPECT_EQ(gate->AwaitHeld(closing), request);
  EXPECT_EQ(recorder.Count(INTERNET_STATUS_HANDLE_CLOSING), 0u);
  gate.reset();
  EXPECT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  InternetCloseHandle(connection);
}

TEST(WininetNotificationGate, IsOneAtATime) {
  wininet::NotificationGate gate;
  EXPECT_THROW(wininet::NotificationGate(), std::logic_error);
}

}  // namespace
}  // namespace engine_test
