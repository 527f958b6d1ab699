#include "header_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

THeaderDump::THeaderDump(std::string path, bool append) : path_(std::move(path)) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  const int mode = append ? O_APPEND : O_TRUNC;
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = "cannot create " + path_ + ": " + std::strerror(errno);
}

THeaderDump::~THeaderDump() {
  if (fd_ > STDERR_FILENO) close(fd_);
}

// A block that cannot be written is left out: the transfer goes on, as with curl's -D.
void THeaderDump::Write(const std::string& block) {
  const char* next = block.data();
  size_t left = block.size();
  while (fd_ >= 0 && left > 0) {
    const ssize_t n = write(fd_, next, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    next += n;
    left -= static_cast<size_t>(n);
  }
}
