// TResponseFile: a response stream for TOrvane::SetResponseStream that writes the body to a file
// (or to standard output) as it arrives, so nothing of it is held in memory.
//
//   TResponseFile file("big.iso");
//   http.SetResponseStream(&file);
//   const bool ok = http.StartSync();
//   if (!file.Finish(true)) std::cerr << file.Error() << "\n";
//
// The file is created, or emptied, when the first body byte comes, so a request that fails before
// its body leaves no file behind; Finish(true) creates it for an empty body as well. A write that
// fails fails the request (LastError 8, as for any stream that takes fewer bytes than offered), and
// Error() names the file and the cause. One object takes one body: the request writes it on the
// thread that reads the body (the caller of a synchronous request, the lane of an asynchronous
// one, never two at once); read it between requests, or from the request's handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <orvane/export.h>
#include <vcl/stream.h>

struct z_stream_s;

class ORVANE_API TResponseFile : public orvane::vcl::TStream {
 public:
  // An empty path means standard output.
  explicit TResponseFile(std::string path);
  ~TResponseFile() override;  // closes the file; Finish is not run
  TResponseFile(const TResponseFile&) = delete;
  TResponseFile& operator=(const TResponseFile&) = delete;

  // Runs once, before the first body byte is taken or from Finish: the place to write the header
  // lines (WriteRaw), to choose decoding (Decode) or to drop the body (Discard).
  void OnStart(std::function<void(TResponseFile&)> start) { start_ = std::move(start); }
  // Writes bytes as they are, ahead of the body (the header lines, say).
  void WriteRaw(const std::string& bytes);
  void Decode();  // the body is gzip or deflate compressed: the file gets it decompressed
  void Discard();
  // Sees each chunk the component writes, before decoding.
  void Tap(std::function<void(const void*, size_t)> tap) { tap_ = std::move(tap); }
  // The file keeps what it holds and the body is added at its end (a resumed download); before
  // the first byte.
  void Append() { append_ = true; }
  // Writes to another file, which must not exist yet; before the first byte.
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

  // The stream the component writes to: it only appends. Size and Position count the body bytes
  // taken (before decoding); it cannot be read, repositioned or resized.
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, orvane::vcl::TSeekOrigin origin) override;
  int64_t Size() const override { return taken_; }
  void SetSize(int64_t size) override;
  int64_t Position() const override { return taken_; }

 private:
  struct TInflaterEnd {
    void operator()(z_stream_s* inflater) const;
  };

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
  std::function<void(TResponseFile&)> start_;
  std::unique_ptr<z_stream_s, TInflaterEnd> inflater_;
  std::string error_;
  bool decodingFailed_ = false;
};
