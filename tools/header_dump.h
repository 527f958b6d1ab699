// -D FILE: each response's header block, as received, into a file or onto standard output ("-").
#pragma once

#include <string>

class THeaderDump {
 public:
  // Opens the file at once, as the transfer starts (a failed transfer leaves it empty): truncated
  // for the first transfer of the command line, appended to by later ones.
  THeaderDump(std::string path, bool append);
  ~THeaderDump();
  THeaderDump(const THeaderDump&) = delete;
  THeaderDump& operator=(const THeaderDump&) = delete;

  // False with Error set when the file cannot be created.
  bool Opened() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  void Write(const std::string& block);

 private:
  const std::string path_;
  int fd_ = -1;
  std::string error_;
};
