#include "credentials.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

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

std::string BasicAuthorization(const TCredentials& credentials) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string plain = credentials.user + ":" + credentials.password;
  std::string encoded;
  for (size_t i = 0; i < plain.size(); i += 3) {
    const size_t n = std::min<size_t>(3, plain.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(plain[i + k]) : 0);
    }
    for (size_t k = 0; k < 4; ++k) {
      encoded += k <= n ? alphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return "Authorization: Basic " + encoded;
}

namespace {

std::string PercentDecoded(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

}  // namespace

std::optional<TCredentials> UrlCredentials(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const size_t at = url.rfind('@', end - 1);
  if (at == std::string::npos || at < start || end == start) return std::nullopt;
  const std::string userinfo = url.substr(start, at - start);
  const size_t colon = userinfo.find(':');
  return TCredentials{PercentDecoded(userinfo.substr(0, colon)),
                      colon == std::string::npos ? "" : PercentDecoded(userinfo.substr(colon + 1))};
}
