// A loopback listener that answers every connection with the same bytes, for responses no real
// server gives on purpose (an intermediate response, a body longer or shorter than its length, a
// close in the middle of the TLS handshake).
#pragma once

#include <fixtures/loopback_listener.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace orvane_test {

class CannedReply {
 public:
  // kAfterRequestHead: the reply follows the request's head; kAfterFirstBytes: it follows the
  // first bytes received (a TLS client hello, say). After the reply the server closes its side
  // and waits for the client to close, so nothing unread provokes a reset.
  enum class Cue { kAfterRequestHead, kAfterFirstBytes };

  // Listens for the life of the process.
  static const CannedReply& Start(std::string reply, Cue cue = Cue::kAfterRequestHead) {
    return *new CannedReply(std::move(reply), cue);
  }

  int Port() const { return port_; }

 private:
  static constexpr int kReadLimitMs = 10000;

  CannedReply(std::string reply, Cue cue) : reply_(std::move(reply)), cue_(cue) {
    const fixtures::LoopbackListener listener = fixtures::ListenOnLoopback(64);
    listener_ = listener.fd;
    port_ = listener.port;
    std::thread([this] { Serve(); }).detach();
  }

  void Serve() const {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::thread([this, connection] { Answer(connection); }).detach();
    }
  }

  void Answer(int connection) const {
    if (AwaitCue(connection)) {
      std::string_view rest = reply_;
      while (!rest.empty()) {
        const ssize_t n = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
    }
    shutdown(connection, SHUT_WR);
    char discard[4096];
    for (pollfd ready{connection, POLLIN, 0}; poll(&ready, 1, kReadLimitMs) == 1;) {
      if (recv(connection, discard, sizeof(discard), 0) <= 0) break;
    }
    close(connection);
  }

  bool AwaitCue(int connection) const {
    std::string received;
    char buffer[4096];
    while (received.empty() ||
           (cue_ == Cue::kAfterRequestHead && received.find("\r\n\r\n") == std::string::npos)) {
      pollfd ready{connection, POLLIN, 0};
      if (poll(&ready, 1, kReadLimitMs) != 1) return false;
      const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  const std::string reply_;
  const Cue cue_;
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace orvane_test
