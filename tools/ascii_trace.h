// --trace-ascii FILE: what was sent and received, as curl's text trace writes it ("-" for
// standard output, "%" for standard error).
#pragma once

#include <string>

// One block of the trace: "=> Send header, N bytes (0xN)" and the bytes, 64 to a line, each line
// with its offset, a CR LF ending a line, other bytes outside ASCII's printable ones as '.'.
std::string AsciiTraceBlock(const std::string& title, const std::string& bytes);

class TAsciiTrace {
 public:
  // Opens the file at once: truncated for the first transfer, appended to by later ones.
  TAsciiTrace(const std::string& path, bool append);
  ~TAsciiTrace();
  TAsciiTrace(const TAsciiTrace&) = delete;
  TAsciiTrace& operator=(const TAsciiTrace&) = delete;

  bool Opened() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  void Info(const std::string& text);
  void SendHeader(const std::string& block) { Put(AsciiTraceBlock("=> Send header", block)); }
  void SendData(const std::string& bytes) { Put(AsciiTraceBlock("=> Send data", bytes)); }
  void RecvHeader(const std::string& line) { Put(AsciiTraceBlock("<= Recv header", line)); }
  void RecvData(const std::string& bytes) { Put(AsciiTraceBlock("<= Recv data", bytes)); }

 private:
  void Put(const std::string& text);
  int fd_ = -1;
  std::string error_;
};
