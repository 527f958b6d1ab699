// Response parsing in the internet layer: each input is the whole of what a server answers to one
// GET, replayed from a loopback listener, after which the server closes the connection. The
// request is sent, its status, headers and length are queried and its body is read to the end or
// to the failure. Redirects are not followed, so no request leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <wininet.h>

namespace {

// Applies to each wait for more of the request head, not to the head as a whole. It is shorter
// than the client's receive timeout, so a stalled head ends with the server closing the connection
// first.
constexpr int kReadLimitMs = 2000;
constexpr DWORD kReceiveTimeoutMs = 5000;

// Accepts one connection at a time, reads the request head and answers with the current reply.
class ReplayServer {
 public:
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
  // thread starts last because Serve needs the listening socket; it loops on this object with no
  // stop signal, so the object cannot be local to one run.
  ReplayServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int Port() const { return port_; }

  // Copies the bytes, so the caller's buffer need not outlive the call. Connections whose head is
  // already answered keep the earlier reply.
  void SetReply(std::string_view reply) {
    std::lock_guard lock(mutex_);
    reply_.assign(reply);
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (ReadRequestHead(connection)) {
        std::string reply;
        {
          // Copied under the lock so that a slow send does not hold up SetReply.
          std::lock_guard lock(mutex_);
          reply = reply_;
        }
        WriteAll(connection, reply);
      }
      // Ends the stream after the reply; a body sent without a length is delimited by this.
      shutdown(connection, SHUT_WR);
      close(connection);
    }
  }

  static bool ReadRequestHead(int connection) {
    std::string head;
    char buffer[4096];
    // Searches all bytes so far, since the blank line may be split across reads: "\r\n\r" in one,
    // "\n" in the next.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd ready{connection, POLLIN, 0};
      if (poll(&ready, 1, kReadLimitMs) != 1) return false;
      const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      head.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  static void WriteAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      // May take only part: 4000 of 10000 bytes leaves 6000 for the next round. MSG_NOSIGNAL turns
      // a client that has already closed into an error return instead of a SIGPIPE that ends the
      // process.
      const ssize_t n = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string reply_;  // guarded by mutex_
};

// Checks the size contract: a text too long for 64 bytes must report a length with which the
// second call succeeds. Other failures, such as an absent header, are accepted.
void QueryText(HINTERNET request, DWORD level) {
  std::vector<char> buffer(64);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (HttpQueryInfoA(request, level, buffer.data(), &length, nullptr)) return;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
  buffer.resize(length);
  if (!HttpQueryInfoA(request, level, buffer.data(), &length, nullptr)) std::abort();
}

void QueryNumber(HINTERNET request, DWORD level) {
  DWORD number = 0;
  DWORD length = sizeof(number);
  // The result is ignored because a reply may lack the header or hold no number there.
  HttpQueryInfoA(request, level | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr);
}

void ReadBody(HINTERNET request) {
  char buffer[16384];
  DWORD read = 0;
  // A successful read of zero bytes is the end of the body; a false return is a failure, equally
  // acceptable here.
  while (InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ReplayServer server;
  static HINTERNET session = [] {
    HINTERNET opened = InternetOpenA("fuzz", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    DWORD timeout = kReceiveTimeoutMs;
    if (opened == nullptr ||
        !InternetSetOptionA(opened, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout)))
      std::abort();
    return opened;
  }();
  // Must precede the send, as the server thread takes its copy once the request head has arrived.
  server.SetReply(std::string_view(reinterpret_cast<const char*>(data), size));

  HINTERNET connection = InternetConnectA(session, "127.0.0.1", server.Port(), nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT, 0);
  // Neither handle depends on the input, so a null one is a setup failure, not a finding about the
  // reply.
  if (connection == nullptr || request == nullptr) std::abort();
  if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
    QueryNumber(request, HTTP_QUERY_STATUS_CODE);
    QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH);
    QueryText(request, HTTP_QUERY_STATUS_TEXT);
    QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF);
    QueryText(request, HTTP_QUERY_CONTENT_TYPE);
    ReadBody(request);
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  return 0;
}
