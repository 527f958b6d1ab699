// Asynchronous sessions: callbacks of one request do not hold up another, and a close ends
// pending work without a late notification or a late write.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "client.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// Sleeps in its first request-complete notification.
struct SlowRecorder : Recorder {
  // Set on the notification thread and polled by the test thread, hence atomic. It turns true
  // before the sleep, so it means that the sleep has begun, not that it is over.
  std::atomic<bool> slept{false};
};

// The exchange lets only the first completion sleep. Recording comes after the sleep, so until it
// ends the recorder does not count that completion, and the test uses this to tell whether the
// callback is still busy.
void SlowCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* recorder = reinterpret_cast<SlowRecorder*>(context);
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && !recorder->slept.exchange(true)) {
    std::this_thread::sleep_for(3s);
  }
  recorder->Record(handle, status, info, length);
}

// The recorder's address becomes the request's context, so the recorder must outlive the request's
// last notification.
HINTERNET OpenRequest(HINTERNET connection, const std::string& path, Recorder& recorder) {
  return HttpOpenRequestA(connection, "GET", path.c_str(), nullptr, nullptr, nullptr, 0,
                          reinterpret_cast<DWORD_PTR>(&recorder));
}

TEST(WininetAsync, SlowCallbackDelaysOnlyItsOwnRequest) {
  const auto& nginx = fixtures::StartNginx();
  const std::string path = nginx.File(5000);
  Client client(Mode::kAsync);
  HINTERNET connection = InternetConnectA(client.Session(), nginx.host.c_str(), nginx.http_port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  SlowRecorder slow;
  Recorder quick;
  HINTERNET slow_request = OpenRequest(connection, path, slow);
  // Replaces the callback for this request alone, before the send, so that its completion goes
  // through the slow one. The quick request keeps the session's callback.
  InternetSetStatusCallback(slow_request, SlowCallback);
  HINTERNET quick_request = OpenRequest(connection, path, quick);
  ASSERT_FALSE(HttpSendRequestA(slow_request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  while (!slow.slept) std::this_thread::sleep_for(1ms);

  // The slow callback is now asleep for 3 s. Sending the quick request and reading its 5000 bytes
  // must finish within that time.
  ASSERT_EQ(client.Send(quick_request, quick, "", ""), 0u);
  std::string body;
  ASSERT_EQ(client.ReadAll(quick_request, quick, body), 0u);
  EXPECT_EQ(body.size(), 5000u);
  // Zero shows that the slow callback was still asleep when the quick request ended; without this
  // check the test could pass after merely waiting for it.
  EXPECT_EQ(slow.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u) << "the slow callback returned";
  ASSERT_TRUE(slow.WaitCompletions(1, 10s));
  InternetCloseHandle(slow_request);
  InternetCloseHandle(quick_request);
  InternetCloseHandle(connection);
  // Both recorders are on this stack, so the test waits for each request's closing notification
  // before they go away.
  EXPECT_TRUE(slow.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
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
  // A known fill makes a late write visible. The buffer is refilled after each finished read, so
  // the pending read starts from 64 'x' characters.
  std::memset(buffer.get(), 'x', 64);
  DWORD count = 12345;
  // Drain what has arrived; the next read is pending.
  while (InternetReadFile(request, buffer.get(), 64, &count)) std::memset(buffer.get(), 'x', 64);
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Counted before the close, as the base for the limit checked at the end.
  const size_t completions = recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE);
  ASSERT_TRUE(InternetCloseHandle(request));
  // The snapshot is taken after the close returns, since the pending read could still write up to
  // that moment. From here on the buffer and the count must not change.
  const std::string after_close(buffer.get(), 64);
  const DWORD count_after_close = count;

  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  std::this_thread::sleep_for(300ms);  // several drip bytes would have arrived meanwhile
  EXPECT_EQ(std::string(buffer.get(), 64), after_close);
  EXPECT_EQ(count, count_after_close);
  const auto statuses = recorder.Statuses();
  EXPECT_EQ(statuses.back(), INTERNET_STATUS_HANDLE_CLOSING);
  // The pending read may still report its end once, so one more completion is allowed, but no
  // second one.
  EXPECT_LE(recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE), completions + 1);
  InternetCloseHandle(connection);
}

TEST(WininetAsync, CloseEndsAPendingSend) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(Mode::kAsync);
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), faults.host.c_str(), faults.port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = OpenRequest(connection, "/never-answer", recorder);
  ASSERT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Waits until the request has gone out, so that the close interrupts the wait for an answer and
  // not the connecting.
  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_REQUEST_SENT, 10s));
  ASSERT_TRUE(InternetCloseHandle(request));
  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING, 10s));
  // Leaves time for a late notification to show up before the checks.
  std::this_thread::sleep_for(200ms);
  // Stricter than the read test: a send ended by the close must report no completion at all.
  EXPECT_EQ(recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u);
  EXPECT_EQ(recorder.Statuses().back(), INTERNET_STATUS_HANDLE_CLOSING);
  InternetCloseHandle(connection);
}

}  // namespace
}  // namespace engine_test
