// Where the response goes: a TStream that the component writes the body into, chunk by chunk,
// and that writes it on to standard output or a file at once (nothing is held).
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>

#include <vcl/stream.h>

class TBodySink : public TStream {
 public:
  // An empty path means standard output; a file is created when the first byte comes (or by
  // Finish), so a failed request leaves none.
  explicit TBodySink(std::string path);
  ~TBodySink() override;
  TBodySink(const TBodySink&) = delete;
  TBodySink& operator=(const TBodySink&) = delete;

  // Runs once, before the first body byte is taken or from Finish: the place to write the header
  // lines (WriteRaw), to choose decoding (Decode) or to drop the body (Discard).
  void OnStart(std::function<void(TBodySink&)> start) { start_ = std::move(start); }
  void WriteRaw(const std::string& bytes);
  void Decode();  // the body is gzip or deflate compressed
  void Discard();
  // Sees each chunk the component writes, before decoding (--trace-ascii).
  void Tap(std::function<void(const void*, size_t)> tap) { tap_ = std::move(tap); }
  void Append() { append_ = true; }  // the file keeps what it holds (-C); before the first byte
  // -J: another file, which must not exist yet; before the first byte.
  void RenameToNewFile(std::string path) {
    path_ = std::move(path);
    newFile_ = true;
  }

  // Ends the output: runs the start when no byte came, creates an empty file when `create` and
  // none exists yet, finishes decoding. False (with Error set) when writing failed.
  bool Finish(bool create);
  bool Failed() const { return !error_.empty(); }
  bool DecodingFailed() const { return decodingFailed_; }  // the body was not valid gzip/deflate
  const std::string& Error() const { return error_; }      // names the file and the cause

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return taken_; }
  void SetSize(int64_t size) override;
  int64_t Position() const override { return taken_; }

 private:
  void Start();
  bool Open();
  bool Put(const void* bytes, size_t count);
  bool Inflate(const void* bytes, size_t count, bool end);
  void Fail(const std::string& what);

  std::string path_;
  int fd_ = -1;
  bool started_ = false;
  bool discard_ = false;
  bool append_ = false;
  bool newFile_ = false;
  std::function<void(const void*, size_t)> tap_;
  int64_t taken_ = 0;  // body bytes taken from the component
  std::function<void(TBodySink&)> start_;
  std::unique_ptr<z_stream> inflater_;
  std::string error_;
  bool decodingFailed_ = false;
};
