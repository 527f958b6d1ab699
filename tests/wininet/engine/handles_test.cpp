// Handle validation, argument checks that keep bad input off the wire, and calls racing a close.
#include <gtest/gtest.h>

#include <fixtures/servers.h>
#include <atomic>
#include <thread>

#include "client.h"

namespace engine_test {
namespace {

// One handle tree, from root to leaf. The tests release it through `session`, because closing that
// handle takes the other two with it.
struct Handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
};

// Does no checking of its own. A failed step leaves a null handle that the next call receives, so
// a caller needs to look only at `request`, the last link. Opening needs no listener: the first
// test passes port 1 and still gets a request handle.
Handles OpenHandles(const char* host, int port, const char* path = "/") {
  Handles handles;
  handles.session = InternetOpenA("engine-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  handles.connection = InternetConnectA(handles.session, host, static_cast<INTERNET_PORT>(port),
                                        nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  handles.request =
      HttpOpenRequestA(handles.connection, "GET", path, nullptr, nullptr, nullptr, 0, 0);
  return handles;
}

TEST(WininetHandles, BadHandlesAreRefusedWithTheirCode) {
  Handles handles = OpenHandles("127.0.0.1", 1);
  ASSERT_NE(handles.request, nullptr);
  // Non-null but never returned by an open call, so refusing it takes more than a null check.
  HINTERNET bogus = reinterpret_cast<HINTERNET>(uintptr_t{0xDEAD0});
  char buffer[16];
  DWORD count = 0;
  DWORD length = sizeof buffer;

  EXPECT_FALSE(InternetReadFile(nullptr, buffer, sizeof buffer, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HttpSendRequestA(bogus, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Null can be a valid answer here, meaning that no callback was set before, so failure has a
  // return value of its own.
  EXPECT_EQ(InternetSetStatusCallback(bogus, RecordingCallback), INTERNET_INVALID_STATUS_CALLBACK);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // From here the handles are live but sit at the wrong level of the tree, which has a different
  // code from a dead handle.
  EXPECT_EQ(HttpOpenRequestA(handles.session, "GET", "/", nullptr, nullptr, nullptr, 0, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(
      InternetConnectA(handles.request, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(
      HttpQueryInfoA(handles.connection, HTTP_QUERY_STATUS_CODE, buffer, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);

  // The type is right now, but the request has not been sent, so there is no response to query or
  // read.
  EXPECT_FALSE(HttpQueryInfoA(handles.request, HTTP_QUERY_STATUS_CODE, buffer, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(InternetReadFile(handles.request, buffer, sizeof buffer, &count));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  DWORD value = 1;
  // The value and its size are well formed, which leaves the option number as the only thing to
  // refuse.
  EXPECT_FALSE(InternetSetOptionA(handles.request, 9999, &value, sizeof value));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);

  // Closing the session closes its children; every handle is stale afterwards.
  EXPECT_TRUE(InternetCloseHandle(handles.session));
  for (HINTERNET handle : {handles.session, handles.connection, handles.request}) {
    EXPECT_FALSE(InternetCloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_FALSE(InternetReadFile(handles.request, buffer, sizeof buffer, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WininetHandles, FramingBytesAreRefusedAndNothingIsSent) {
  const auto& nginx = fixtures::StartNginx();
  // Called for its effect, not its result: the path below adds a query string that marks this
  // test's request in the access log.
  nginx.File(2);
  Handles handles = OpenHandles(nginx.host.c_str(), nginx.http_port, "/files/2?framing-test");
  ASSERT_NE(handles.request, nullptr);
  // In order: a bare line feed, a bare carriage return, a control byte, and a line without a
  // colon.
  const char* bad_blocks[] = {"X-A: 1\nX-B: 2\r\n", "X-A: 1\rX-B: 2\r\n", "X-A: \x01\r\n",
                              "X-A: 1\r\nInjected\r\n"};
  for (const char* block : bad_blocks) {
    // A length of -1 tells the call to measure the null-terminated block itself.
    EXPECT_FALSE(HttpSendRequestA(handles.request, block, static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << block;
  }
  // Line breaks in the method or path would add lines to the request head, so the open call
  // already refuses them and no handle results.
  EXPECT_EQ(
      HttpOpenRequestA(handles.connection, "GET\r\nX: y", "/", nullptr, nullptr, nullptr, 0, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      HttpOpenRequestA(handles.connection, "GET", "/a\r\nX: y", nullptr, nullptr, nullptr, 0, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  InternetCloseHandle(handles.session);
  for (const auto& entry : nginx.AccessLog()) EXPECT_NE(entry.uri, "/files/2?framing-test");
}

// A user name or password ends up in a header line as it stands (Digest quotes it): a line break
// or a zero byte in one is refused wherever it is given.
TEST(WininetHandles, CredentialsHoldingLineBreaksOrZeroBytesAreRefused) {
  Handles handles = OpenHandles("127.0.0.1", 1);
  ASSERT_NE(handles.request, nullptr);
  EXPECT_EQ(InternetConnectA(handles.session, "127.0.0.1", 1, "u\r\nX-Injected: 1", nullptr,
                             INTERNET_SERVICE_HTTP, 0, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(InternetConnectA(handles.session, "127.0.0.1", 1, nullptr, "p\n", INTERNET_SERVICE_HTTP,
                             0, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  struct Case {
    std::string text;
    DWORD error;
  };
  const Case cases[] = {
      {"u\r\nX-Injected: 1", ERROR_INVALID_PARAMETER},
      {"u\r", ERROR_INVALID_PARAMETER},
      {std::string("u\0x", 3), ERROR_INVALID_PARAMETER},
      {std::string("u\0\0", 3), ERROR_SUCCESS},  // trailing zeros end the text
      {"plain", ERROR_SUCCESS},
  };
  for (DWORD option : {INTERNET_OPTION_USERNAME, INTERNET_OPTION_PASSWORD,
                       INTERNET_OPTION_PROXY_USERNAME, INTERNET_OPTION_PROXY_PASSWORD}) {
    for (HINTERNET handle : {handles.connection, handles.request}) {
      for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(InternetSetOptionA(handle, option, const_cast<char*>(c.text.data()),
                                     DWORD(c.text.size())) != FALSE,
                  c.error == ERROR_SUCCESS)
            << option << " " << c.text;
        EXPECT_EQ(GetLastError(), c.error) << option << " " << c.text;
      }
    }
  }
  for (const char* proxy : {"http://u%0D%0AX-Injected:%201:p@127.0.0.1:1", "u:p%00x@127.0.0.1:1",
                            "http://u:p%0A@127.0.0.1:1"}) {
    EXPECT_EQ(InternetOpenA("engine-test", INTERNET_OPEN_TYPE_PROXY, proxy, nullptr, 0), nullptr)
        << proxy;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << proxy;
  }
  HINTERNET with_credentials =
      InternetOpenA("engine-test", INTERNET_OPEN_TYPE_PROXY, "u%20v:p@127.0.0.1:1", nullptr, 0);
  EXPECT_NE(with_credentials, nullptr);
  InternetCloseHandle(with_credentials);
  InternetCloseHandle(handles.session);
}

TEST(WininetHandles, QueryReportsTheLengthNeeded) {
  const auto& nginx = fixtures::StartNginx();
  Handles handles = OpenHandles(nginx.host.c_str(), nginx.http_port, nginx.File(3).c_str());
  ASSERT_TRUE(HttpSendRequestA(handles.request, nullptr, 0, nullptr, 0));
  // Ten bytes cannot hold even the status line, which takes 17 with its line break.
  char small[10];
  DWORD length = sizeof small;
  EXPECT_FALSE(
      HttpQueryInfoA(handles.request, HTTP_QUERY_RAW_HEADERS_CRLF, small, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Sized to exactly the reported need, so the second call also proves that the figure is
  // sufficient.
  std::string text(length, '\0');
  const DWORD needed = length;
  ASSERT_TRUE(
      HttpQueryInfoA(handles.request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &length, nullptr));
  // On failure the length counts the terminator, on success it does not, hence the difference of
  // one.
  EXPECT_EQ(length, needed - 1);
  EXPECT_EQ(text.substr(0, 17), "HTTP/1.1 200 OK\r\n") << text;
  EXPECT_EQ(text.substr(length - 4, 4), "\r\n\r\n");
  // The request's own headers answer with HTTP_QUERY_FLAG_REQUEST_HEADERS.
  char host[64];
  // The calls above overwrote `length`, so the capacity has to be set again.
  length = sizeof host;
  ASSERT_TRUE(HttpQueryInfoA(handles.request, HTTP_QUERY_HOST | HTTP_QUERY_FLAG_REQUEST_HEADERS,
                             host, &length, nullptr));
  EXPECT_EQ(std::string(host, length), nginx.host + ":" + std::to_string(nginx.http_port));
  InternetCloseHandle(handles.session);
}

TEST(WininetHandles, CallsRacingACloseNeverCrash) {
  const auto& nginx = fixtures::StartNginx();
  const std::string path = nginx.File(200000);
  // The close comes 0 to 8700 microseconds after the start signal, in steps of 300, to land at
  // different points of the send and the reads.
  for (int round = 0; round < 30; ++round) {
    Handles handles = OpenHandles(nginx.host.c_str(), nginx.http_port, path.c_str());
    std::atomic<bool> go{false};
    // Results go unchecked because the close may make either call fail at any moment; the thread
    // only has to come to an end.
    std::thread user([&] {
      while (!go) std::this_thread::yield();
      char buffer[4096];
      DWORD count = 0;
      if (!HttpSendRequestA(handles.request, nullptr, 0, nullptr, 0)) return;
      while (InternetReadFile(handles.request, buffer, sizeof buffer, &count) && count > 0) {
      }
    });
    go = true;
    std::this_thread::sleep_for(std::chrono::microseconds(round * 300));
    // Even rounds close the handle in use, odd rounds close it indirectly through its session.
    EXPECT_TRUE(InternetCloseHandle(round % 2 == 0 ? handles.request : handles.session));
    // The thread refers to `handles` and `go` by reference, so it must finish before the round
    // ends.
    user.join();
    // Releases the session after even rounds; after odd rounds it is already closed and the result
    // is ignored.
    InternetCloseHandle(handles.session);
  }
}

}  // namespace
}  // namespace engine_test
