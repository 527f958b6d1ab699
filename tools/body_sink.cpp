#include "body_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vcl/exception.h>

TBodySink::TBodySink(std::string path) : path_(std::move(path)) {
  if (path_.empty()) fd_ = STDOUT_FILENO;
}

TBodySink::~TBodySink() {
  if (fd_ > STDERR_FILENO) close(fd_);
}

void TBodySink::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
}

bool TBodySink::Open() {
  if (fd_ >= 0) return true;
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ >= 0) return true;
  Fail("cannot create " + path_ + ": " + std::strerror(errno));
  return false;
}

bool TBodySink::Put(const void* bytes, size_t count) {
  if (!Open()) return false;
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = write(fd_, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("cannot write " + (path_.empty() ? std::string("to standard output") : path_) + ": " +
           std::strerror(errno));
      return false;
    }
    next += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void TBodySink::WriteRaw(const std::string& bytes) {
  if (!bytes.empty()) Put(bytes.data(), bytes.size());
}

void TBodySink::Discard() {
  discard_ = true;
}

void TBodySink::Start() {
  if (started_) return;
  started_ = true;
  if (start_) start_(*this);
}

int64_t TBodySink::Write(const void* buffer, int64_t count) {
  Start();
  if (Failed()) return 0;
  if (!discard_ && !Put(buffer, static_cast<size_t>(count))) return 0;
  taken_ += count;
  return count;
}

int64_t TBodySink::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin != soBeginning) return taken_;
  throw EStreamError("the output cannot be repositioned");
}

void TBodySink::SetSize(int64_t) {
  throw EStreamError("the output cannot be resized");
}

bool TBodySink::Finish(bool create) {
  Start();
  if (create && !discard_ && !Failed()) Open();
  return !Failed();
}
