// Where the response goes: a TStream that the component writes the body into, chunk by chunk,
// and that writes it on to standard output or a file at once (nothing is held).
#pragma once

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
  // lines (WriteRaw) or to drop the body (Discard).
  void OnStart(std::function<void(TBodySink&)> start) { start_ = std::move(start); }
  void WriteRaw(const std::string& bytes);
  void Discard();

  // Ends the output: runs the start when no byte came, creates an empty file when `create` and
  // none exists yet. False (with Error set) when writing failed.
  bool Finish(bool create);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }  // names the file and the cause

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
  void Fail(const std::string& what);

  const std::string path_;
  int fd_ = -1;
  bool started_ = false;
  bool discard_ = false;
  int64_t taken_ = 0;  // body bytes taken from the component
  std::function<void(TBodySink&)> start_;
  std::string error_;
};
