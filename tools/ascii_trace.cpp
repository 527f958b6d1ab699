#include "ascii_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kWidth = 64;

bool CrLfAt(const std::string& bytes, size_t at) {
  return at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n';
}

}  // namespace

std::string AsciiTraceBlock(const std::string& title, const std::string& bytes) {
  char head[96];
  std::snprintf(head, sizeof head, "%s, %zu bytes (0x%zx)\n", title.c_str(), bytes.size(),
                bytes.size());
  std::string out = head;
  for (size_t at = 0; at < bytes.size();) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%04zx: ", at);
    out += offset;
    const size_t end = std::min(at + kWidth, bytes.size());
    for (; at < end; ++at) {
      if (CrLfAt(bytes, at)) break;
      const auto byte = static_cast<unsigned char>(bytes[at]);
      out += byte >= 0x20 && byte < 0x80 ? bytes[at] : '.';
    }
    if (CrLfAt(bytes, at)) at += 2;
    out += '\n';
  }
  return out;
}

TAsciiTrace::TAsciiTrace(const std::string& path, bool append) {
  if (path == "-" || path == "%") {
    fd_ = path == "-" ? STDOUT_FILENO : STDERR_FILENO;
    return;
  }
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = "cannot create " + path + ": " + std::strerror(errno);
}

TAsciiTrace::~TAsciiTrace() {
  if (fd_ > STDERR_FILENO) close(fd_);
}

void TAsciiTrace::Info(const std::string& text) {
  Put("== Info: " + text + "\n");
}

// A part that cannot be written is left out: the transfer goes on.
void TAsciiTrace::Put(const std::string& text) {
  const char* next = text.data();
  size_t left = text.size();
  while (fd_ >= 0 && left > 0) {
    const ssize_t n = write(fd_, next, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    next += n;
    left -= static_cast<size_t>(n);
  }
}
