#include "credentials.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Restores the terminal's settings however the prompt ends.
class TEchoOff {
 public:
  explicit TEchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    // Without ISIG, Ctrl-C arrives as a byte: the signals are blocked for the program's watcher.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
    quiet.c_lflag |= ECHONL;
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  cc_t InterruptByte() const { return saved_.c_cc[VINTR]; }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  const int fd_;
  termios saved_{};
  bool active_ = false;
};

std::optional<std::string> ReadLine(int fd, cc_t interrupt) {
  std::string line;
  char ch = 0;
  for (ssize_t n; (n = read(fd, &ch, 1)) != 0;) {
    if (n < 0) return std::nullopt;
    if (static_cast<cc_t>(ch) == interrupt) throw TPromptInterrupted{};
    if (ch == '\n' || ch == '\r') return line;
    line += ch;
  }
  return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

}  // namespace

std::pair<std::string, std::optional<std::string>> SplitCredentials(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return {text, std::nullopt};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// Echo goes off (dropping what was typed ahead) before the prompt shows, so nothing typed after
// the prompt can be echoed or lost.
std::optional<std::string> PromptPassword(const std::string& prompt) {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> answer;
  try {
    TEchoOff quiet(fd);
    if (write(fd, prompt.data(), prompt.size()) == static_cast<ssize_t>(prompt.size())) {
      answer = ReadLine(fd, quiet.InterruptByte());
    }
  } catch (const TPromptInterrupted&) {
    [[maybe_unused]] const ssize_t ended = write(fd, "\n", 1);  // the line the prompt began
    close(fd);
    throw;
  }
  close(fd);
  return answer;
}

TCredentials ResolveCredentials(const std::string& text, const std::string& what) {
  auto [user, password] = SplitCredentials(text);
  if (!password) password = PromptPassword("Enter " + what + " password for user '" + user + "':");
  if (!password) throw TNoPassword{user};
  return {user, *password};
}
