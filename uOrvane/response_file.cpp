/*
 * Opens the output on the first write, so the path, the open mode and the decoding can still
 * change until then. Body bytes go from Write through Inflate, when a decoder is set, to Put;
 * Finish drains the decoder. The first failure sticks in error_ and makes later Write calls return
 * 0.
 */
#include "response_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include <vcl/exception.h>

TResponseFile::TResponseFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) fd_ = STDOUT_FILENO;
}

TResponseFile::~TResponseFile() {
  // Standard output (1) and an unopened file (-1) both fail this test, so neither is closed.
  if (fd_ > STDERR_FILENO) close(fd_);
}

void TResponseFile::TInflaterEnd::operator()(z_stream_s* inflater) const {
  inflateEnd(inflater);
  delete inflater;
}

void TResponseFile::Fail(const std::string& what) {
  // The first cause is kept; later failures usually just follow from it.
  if (error_.empty()) error_ = what;
}

bool TResponseFile::Open() {
  if (fd_ >= 0) return true;
  // newFile_ wins over append_: O_EXCL with O_CREAT makes open fail when the file exists.
  const int mode = newFile_ ? O_EXCL : append_ ? O_APPEND : O_TRUNC;
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0666);
  if (fd_ >= 0) return true;
  Fail("cannot create " + path_ + ": " + std::strerror(errno));
  return false;
}

bool TResponseFile::Put(const void* bytes, size_t count) {
  // Opening comes before the count is looked at, so even a put of zero bytes creates the file.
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

void TResponseFile::WriteRaw(const std::string& bytes) {
  if (!bytes.empty()) Put(bytes.data(), bytes.size());
}

void TResponseFile::Decode() {
  // inflater_ takes over only after a successful init, so inflateEnd never sees an uninitialised
  // stream.
  auto inflater = std::make_unique<z_stream>();
  // 15 + 32: a zlib or gzip stream, told apart by its header.
  if (inflateInit2(inflater.get(), 15 + 32) == Z_OK) inflater_.reset(inflater.release());
}

void TResponseFile::Discard() {
  discard_ = true;
}

void TResponseFile::Start() {
  if (started_) return;
  // Set before the call, so a handler that leads back here does not run again.
  started_ = true;
  if (start_) start_(*this);
}

bool TResponseFile::Inflate(const void* bytes, size_t count, bool end) {
  z_stream& z = *inflater_;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  z.avail_in = static_cast<uInt>(count);
  unsigned char out[65536];
  int result = Z_OK;
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    result = inflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible. Output of exactly 65536 bytes fills the
    // buffer, and the extra round it causes may find nothing left.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      decodingFailed_ = true;
      Fail("cannot decompress the body: " + std::string(z.msg ? z.msg : "bad data"));
      return false;
    }
    if (!Put(out, sizeof out - z.avail_out)) return false;
  } while (z.avail_out == 0 && result != Z_STREAM_END);
  return true;
}

int64_t TResponseFile::Write(const void* buffer, int64_t count) {
  // Runs first because the handler may still install the tap, the decoder or the discard used
  // below.
  Start();
  if (tap_) tap_(buffer, static_cast<size_t>(count));
  if (Failed()) return 0;
  const bool written = discard_ || (inflater_ ? Inflate(buffer, static_cast<size_t>(count), false)
                                              : Put(buffer, static_cast<size_t>(count)));
  if (!written) return 0;
  taken_ += count;
  return count;
}

int64_t TResponseFile::Seek(int64_t offset, TSeekOrigin origin) {
  // Only position queries pass: after 500 body bytes, an offset of 0 from the end gives 500.
  if (offset == 0 && origin != soBeginning) return taken_;
  throw EStreamError("the output cannot be repositioned");
}

void TResponseFile::SetSize(int64_t) {
  throw EStreamError("the output cannot be resized");
}

bool TResponseFile::Finish(bool create) {
  Start();
  if (inflater_ && !Failed() && !discard_ && taken_ > 0) Inflate(nullptr, 0, true);
  if (create && !discard_ && !Failed()) Open();
  return !Failed();
}
