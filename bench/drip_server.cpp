/*
 * Serves paced bodies from detached threads: one accepts connections, and each client gets its
 * own, which reads the request, sends the head, then sends the pieces with a pause before each.
 */
#include "drip_server.h"

#include <fixtures/loopback_listener.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr auto kInterval = std::chrono::milliseconds(2);

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client's hang-up into
// a false result instead of a SIGPIPE that could end the process.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The number of pieces the request asks for, 0 when it cannot be read.
long ReadPieceCount(int fd) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    head.append(buffer, static_cast<size_t>(n));
  }
  // For "GET /256 HTTP/1.1", atol starts after the slash and stops at the space, giving 256.
  return head.rfind("GET /", 0) == 0 ? std::atol(head.c_str() + 5) : 0;
}

void Serve(int fd) {
  const long pieces = ReadPieceCount(fd);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pieces * kDripPiece) +
      "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  const std::string piece(kDripPiece, 'd');
  // A count of 0 or less sends nothing, and the connection is just closed.
  bool ok = pieces > 0 && WriteAll(fd, head.data(), head.size());
  for (long i = 0; ok && i < pieces; ++i) {
    std::this_thread::sleep_for(kInterval);
    ok = WriteAll(fd, piece.data(), piece.size());
  }
  close(fd);
}

}  // namespace

int StartDripServer() {
  // The static's initializer runs once, even with concurrent first callers; later calls return the
  // same port.
  static const int port = [] {
    const fixtures::LoopbackListener listener = fixtures::ListenOnLoopback(16);
    std::thread([fd = listener.fd] {
      for (int client; (client = accept(fd, nullptr, nullptr)) >= 0;)
        std::thread(Serve, client).detach();
    }).detach();
    return listener.port;
  }();
  return port;
}
