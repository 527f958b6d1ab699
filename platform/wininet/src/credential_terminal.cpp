#include "credential_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace wininet {
namespace {

class TerminalFile {
 public:
  explicit TerminalFile(const char* path) : fd_(open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TerminalFile() {
    if (fd_ >= 0) close(fd_);
  }
  TerminalFile(const TerminalFile&) = delete;
  TerminalFile& operator=(const TerminalFile&) = delete;

  bool IsTerminal() const { return fd_ >= 0 && isatty(fd_) == 1; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Turns echo off for its lifetime; the earlier settings come back however the scope is left.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd), active_(tcgetattr(fd, &saved_) == 0) {
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSANOW, not TCSAFLUSH: input typed ahead is kept.
    active_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_;
};

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a prompt that cannot be shown still lets the user answer
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// Reads one line into buffer (zero-terminated, cut to fit). False at the end of input or on an
// error before the line's end.
bool ReadLine(int fd, LPSTR buffer, DWORD size) {
  DWORD stored = 0;
  for (;;) {
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') break;
    if (c != '\r' && stored + 1 < size) buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return true;
}

// A server's text shown on a terminal: control bytes could move the cursor or recolour it.
std::string Printable(const char* text) {
  std::string shown = text != nullptr ? text : "";
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

std::string PromptHeading(const INTERNET_CREDENTIAL_REQUEST& request) {
  std::string heading = request.fProxy ? "The proxy " : "The server ";
  heading += Printable(request.lpszHost);
  heading += " asks for credentials";
  if (request.lpszRealm != nullptr && request.lpszRealm[0] != '\0')
    heading += " for \"" + Printable(request.lpszRealm) + "\"";
  return heading + ".\n";
}

bool Ask(int fd, const INTERNET_CREDENTIAL_REQUEST& request, LPSTR user_name, DWORD user_name_size,
         LPSTR password, DWORD password_size) {
  WriteAll(fd, PromptHeading(request));
  WriteAll(fd, "User name: ");
  if (!ReadLine(fd, user_name, user_name_size)) return false;
  const EchoOff echo_off(fd);
  if (!echo_off.active()) return false;  // never read a password that would be echoed
  WriteAll(fd, "Password: ");
  const bool answered = ReadLine(fd, password, password_size);
  WriteAll(fd, "\n");  // the user's Enter was not echoed
  return answered;
}

}  // namespace

BOOL PromptForCredentials(const char* terminal_path, const INTERNET_CREDENTIAL_REQUEST& request,
                          LPSTR user_name, DWORD user_name_size, LPSTR password,
                          DWORD password_size) {
  if (user_name == nullptr || password == nullptr || user_name_size == 0 || password_size == 0)
    return FALSE;
  const TerminalFile terminal(terminal_path);
  if (terminal.IsTerminal() &&
      Ask(terminal.fd(), request, user_name, user_name_size, password, password_size))
    return TRUE;
  explicit_bzero(user_name, user_name_size);
  explicit_bzero(password, password_size);
  return FALSE;
}

BOOL TerminalCredentialProvider(const INTERNET_CREDENTIAL_REQUEST* request, LPSTR user_name,
                                DWORD user_name_size, LPSTR password, DWORD password_size,
                                LPVOID /*context*/) {
  if (request == nullptr) return FALSE;
  return PromptForCredentials("/dev/tty", *request, user_name, user_name_size, password,
                              password_size);
}

}  // namespace wininet
