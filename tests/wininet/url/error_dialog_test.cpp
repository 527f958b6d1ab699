#include <fixtures/loopback_listener.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A loopback server that answers 401 with a Basic challenge unless the request carries
// alice:s3cret, then 200. One request per connection.
class ChallengingServer {
 public:
  ChallengingServer() {
    const fixtures::LoopbackListener listener = fixtures::ListenOnLoopback(8);
    listener_ = listener.fd;
    port_ = static_cast<INTERNET_PORT>(listener.port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ChallengingServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  ChallengingServer(const ChallengingServer&) = delete;
  ChallengingServer& operator=(const ChallengingServer&) = delete;

  INTERNET_PORT port() const { return port_; }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Answer(client, ReadRequest(client));
      close(client);
    }
  }

  // Reads up to the blank line that ends the headers, which is enough for a GET without a body.
  // After 5 s, or when the client closes, it returns what has arrived.
  static std::string ReadRequest(int client) {
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (request.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{client, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char chunk[1024];
      const ssize_t got = recv(client, chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      request.append(chunk, static_cast<size_t>(got));
    }
    return request;
  }

  static void Answer(int client, const std::string& request) {
    // The line break in the pattern makes the credentials match up to their end, so a longer value
    // is refused.
    const bool authorized =
        request.find("Authorization: Basic YWxpY2U6czNjcmV0\r\n") != std::string::npos;
    const std::string response =
        authorized ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                   : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Test Realm\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL keeps a client that has hung up from ending the test process with SIGPIPE.
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  INTERNET_PORT port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct ProviderLog {
  int calls = 0;
  DWORD status = 0;
  // Starts as TRUE so that the FALSE expected later must come from the provider call.
  BOOL proxy = TRUE;
  HINTERNET request = nullptr;
  std::string host;
  std::string realm;
  BOOL answer = TRUE;
};

BOOL RecordingProvider(const INTERNET_CREDENTIAL_REQUEST* request, LPSTR user_name,
                       DWORD user_name_size, LPSTR password, DWORD password_size, LPVOID context) {
  auto& log = *static_cast<ProviderLog*>(context);
  ++log.calls;
  log.status = request->dwStatusCode;
  log.proxy = request->fProxy;
  log.request = request->hRequest;
  log.host = request->lpszHost;
  log.realm = request->lpszRealm;
  // The credentials are written even when the answer is FALSE, so the declining test shows that
  // the return value decides. strncpy adds a zero only if the size exceeds the text length.
  std::strncpy(user_name, "alice", user_name_size);
  std::strncpy(password, "s3cret", password_size);
  return log.answer;
}

DWORD StatusOf(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof(status);
  EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                             &length, nullptr));
  return status;
}

class WininetErrorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.port(), 0);
    session_ = InternetOpenA("error-dialog-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr) << GetLastError();
    connection_ = InternetConnectA(session_, "127.0.0.1", server_.port(), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection_, nullptr) << GetLastError();
    request_ = HttpOpenRequestA(connection_, "GET", "/private", nullptr, nullptr, nullptr,
                                INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request_, nullptr) << GetLastError();
    // Installed last: if an earlier step fails, previous_ is still nullptr and TearDown installs
    // the default provider.
    previous_ = InternetSetCredentialProvider(RecordingProvider, &log_);
  }
  void TearDown() override {
    // The provider is replaced first because its context points at log_; then the handles are
    // closed from child to parent.
    InternetSetCredentialProvider(previous_, nullptr);
    if (request_ != nullptr) InternetCloseHandle(request_);
    if (connection_ != nullptr) InternetCloseHandle(connection_);
    if (session_ != nullptr) InternetCloseHandle(session_);
  }

  ChallengingServer server_;
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  INTERNET_CREDENTIAL_PROVIDER previous_ = nullptr;
  ProviderLog log_;
};

TEST_F(WininetErrorDialog, ProviderCredentialsAnswerTheChallenge) {
  ASSERT_TRUE(HttpSendRequestA(request_, nullptr, 0, nullptr, 0)) << GetLastError();
  ASSERT_EQ(StatusOf(request_), 401u);

  // This result asks the caller to send the request again, which is done below without adding any
  // header by hand.
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7, nullptr), ERROR_INTERNET_FORCE_RETRY);
  EXPECT_EQ(log_.calls, 1);
  EXPECT_EQ(log_.status, 401u);
  EXPECT_FALSE(log_.proxy);
  EXPECT_EQ(log_.request, request_);
  EXPECT_EQ(log_.realm, "Test Realm");

  ASSERT_TRUE(HttpSendRequestA(request_, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(StatusOf(request_), 200u);
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(log_.calls, 1) << "asked again after a 200";
}

// Needs the request's Host header: HttpQueryInfoA(HTTP_QUERY_HOST |
// HTTP_QUERY_FLAG_REQUEST_HEADERS).
TEST_F(WininetErrorDialog, ProviderIsToldTheServerThatAsks) {
  ASSERT_TRUE(HttpSendRequestA(request_, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7, nullptr), ERROR_INTERNET_FORCE_RETRY);
  EXPECT_EQ(log_.host, "127.0.0.1:" + std::to_string(server_.port()));
}

TEST_F(WininetErrorDialog, DecliningOrNoUiCancels) {
  ASSERT_TRUE(HttpSendRequestA(request_, nullptr, 0, nullptr, 0)) << GetLastError();
  // The log's answer is still TRUE here, so the cancellation comes from the flag alone.
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7 | FLAGS_ERROR_UI_FLAGS_NO_UI, nullptr),
            ERROR_CANCELLED);
  EXPECT_EQ(log_.calls, 0) << "asked despite FLAGS_ERROR_UI_FLAGS_NO_UI";
  log_.answer = FALSE;
  // The request still holds its 401, so it need not be sent again before the second attempt.
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7, nullptr), ERROR_CANCELLED);
  EXPECT_EQ(log_.calls, 1);
}

TEST_F(WininetErrorDialog, InvalidOrClosedHandleIsReported) {
  EXPECT_EQ(InternetErrorDlg(nullptr, nullptr, 0, 7, nullptr), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(InternetCloseHandle(request_));
  EXPECT_EQ(InternetErrorDlg(nullptr, request_, 0, 7, nullptr), ERROR_INVALID_HANDLE);
  // Keeps TearDown from closing the handle a second time.
  request_ = nullptr;
  EXPECT_EQ(log_.calls, 0);
}

}  // namespace
