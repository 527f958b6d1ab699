// Asynchronous sessions: callbacks of one request do not hold up another, and a close ends
// pending work without a late notification or a late write.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <cstring>
#include <thread>

#include "../../../platform/wininet/src/notification_gate.h"
#include "client.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// The recorder's address becomes the request's context, which RecordingCallback casts back. The
// recorder must therefore outlive the request's last notification.
HINTERNET OpenRequest(HINTERNET connection, const std::string& path, Recorder& recorder) {
  return HttpOpenRequestA(connection, "GET", path.c_str(), nullptr, nullptr, nullptr, 0,
                          reinterpret_cast<DWORD_PTR>(&recorder));
}

// A request whose completion is held keeps its order (what follows waits behind it) and holds up
// no other request.
TEST(WininetAsync, HeldCallbackDelaysOnlyItsOwnRequest) {
  const auto& nginx = fixtures::StartNginx();
  const std::string path = nginx.File(5000);
  Client client(Mode::kAsync);
  HINTERNET connection = InternetConnectA(client.Session(), nginx.host.c_str(), nginx.http_port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // Declared after the client, so both recorders are destroyed before the session closes. Their
  // destructors wait for the closing notification, which is why the test closes each request
  // itself.
  Recorder held;
  Recorder quick;
  HINTERNET held_request = OpenRequest(connection, path, held);
  HINTERNET quick_request = OpenRequest(connection, path, quick);
  wininet::NotificationGate gate;
  // Armed before the send, so the completion cannot go by before the gate looks out for it.
  const auto completion = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE, held_request});
  ASSERT_FALSE(HttpSendRequestA(held_request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_EQ(gate.AwaitHeld(completion), held_request);

  // The held request was sent with HttpSendRequestA directly, so the client has counted no
  // completion yet and its index starts at 0 for the quick recorder.
  ASSERT_EQ(client.Send(quick_request, quick, "", ""), 0u);
  std::string body;
  ASSERT_EQ(client.ReadAll(quick_request, quick, body), 0u);
  EXPECT_EQ(body.size(), 5000u);
  ASSERT_TRUE(InternetCloseHandle(held_request));
  // The request is closed, yet neither notification may have arrived: the completion is held at
  // the gate and the closing has to queue behind it.
  EXPECT_EQ(held.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u);
  EXPECT_EQ(held.Count(INTERNET_STATUS_HANDLE_CLOSING), 0u) << "the closing overtook the held one";
  gate.Pass(completion);
  // Checked without a wait, so the test relies on the completion having been recorded by the time
  // Pass returns.
  EXPECT_EQ(held.Count(INTERNET_STATUS_REQUEST_COMPLETE), 1u);
  ASSERT_TRUE(held.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  EXPECT_EQ(held.Statuses().back(), INTERNET_STATUS_HANDLE_CLOSING);
  InternetCloseHandle(quick_request);
  InternetCloseHandle(connection);
  EXPECT_TRUE(quick.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
}

TEST(WininetAsync, CloseEndsAPendingReadWithoutLateWritesOrNotifications) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(Mode::kAsync);
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), faults.host.c_str(), faults.port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = OpenRequest(connection, "/drip?bytes=200", recorder);
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);

  auto buffer = std::make_unique<char[]>(64);
  std::memset(buffer.get(), 'x', 64);
  DWORD count = 12345;
  // Drain what has arrived; the next read is pending.
  while (InternetReadFile(request, buffer.get(), 64, &count)) std::memset(buffer.get(), 'x', 64);
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // The send has already completed once, so the test compares with this number instead of
  // expecting zero.
  const size_t completions = recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE);
  ASSERT_TRUE(InternetCloseHandle(request));
  // Taken once the close has returned: what was written up to then is accepted, and any change
  // after it is a failure.
  const std::string after_close(buffer.get(), 64);
  const DWORD count_after_close = count;

  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  std::this_thread::sleep_for(300ms);  // several drip bytes would have arrived meanwhile
  EXPECT_EQ(std::string(buffer.get(), 64), after_close);
  EXPECT_EQ(count, count_after_close);
  const auto statuses = recorder.Statuses();
  EXPECT_EQ(statuses.back(), INTERNET_STATUS_HANDLE_CLOSING);
  EXPECT_EQ(recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE), completions) << "a late completion";
  InternetCloseHandle(connection);
}

TEST(WininetAsync, CloseEndsAPendingSend) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(Mode::kAsync);
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), faults.host.c_str(), faults.port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = OpenRequest(connection, "/never-answer", recorder);
  // Called directly because Client::Send would wait for a completion that this test expects not to
  // come.
  ASSERT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Waits until the request has gone out, so the close hits a send that is waiting for its answer
  // and not one still connecting.
  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_REQUEST_SENT, 10s));
  ASSERT_TRUE(InternetCloseHandle(request));
  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  // Leaves time for a stray completion to arrive after the closing. The send was the only
  // operation, so the expected count is zero.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u);
  EXPECT_EQ(recorder.Statuses().back(), INTERNET_STATUS_HANDLE_CLOSING);
  InternetCloseHandle(connection);
}

}  // namespace
}  // namespace engine_test
