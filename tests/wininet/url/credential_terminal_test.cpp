/*
 * Drives PromptForCredentials through a pseudo-terminal: the prompt runs on another thread and
 * opens the device, while the test waits for each question on the controller side before it types
 * the answer. That order matters, because the password must be typed only once echo is off. The
 * last test takes the default provider instead and calls it in a child process that has no
 * controlling terminal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <wininet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "../../../platform/wininet/src/credential_terminal.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal: the test types on the controller side, the prompt opens the device.
class PseudoTerminal {
 public:
  // The device can be opened only after grantpt and unlockpt; if a step fails, device_ stays empty
  // and the tests stop on that.
  PseudoTerminal() : controller_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (controller_ >= 0 && grantpt(controller_) == 0 && unlockpt(controller_) == 0)
      device_ = ptsname(controller_);
  }
  ~PseudoTerminal() {
    if (controller_ >= 0) close(controller_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& device() const { return device_; }

  // Returns void because ASSERT_EQ needs it; a failure ends Type but not the calling test.
  void Type(const std::string& text) {
    ASSERT_EQ(write(controller_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Everything shown until `wanted` appears, or until 10 s have passed.
  std::string ReadUntil(const std::string& wanted) {
    // shown_ keeps the output of earlier calls, so text that has already appeared is found without
    // reading.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shown_.find(wanted) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{controller_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(controller_, chunk, sizeof(chunk));
      if (got <= 0) break;
      shown_.append(chunk, static_cast<size_t>(got));
    }
    return shown_;
  }

 private:
  int controller_;
  std::string device_;
  std::string shown_;
};

// The echo flag belongs to the terminal device and not to a descriptor, so a fresh open sees what
// the prompt left behind.
bool EchoIsOn(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  const bool got = fd >= 0 && tcgetattr(fd, &settings) == 0;
  if (fd >= 0) close(fd);
  return got && (settings.c_lflag & ECHO) != 0;
}

// The realm holds an escape sequence that would clear a real terminal, to check that the prompt
// filters text chosen by the server.
const INTERNET_CREDENTIAL_REQUEST kRequest{nullptr, 401, FALSE, "server.test:8080",
                                           "Private \x1b[2J area"};

struct PromptResult {
  BOOL answered;
  std::string user_name;
  std::string password;
};

// The buffers start full of x without a zero inside, so c_str() stops where the prompt ended its
// text; an untouched buffer would come back as size x characters.
std::future<PromptResult> PromptAsync(const std::string& device, DWORD size = 64) {
  return std::async(std::launch::async, [device, size] {
    std::string user(size, 'x');
    std::string password(size, 'x');
    const BOOL answered = wininet::PromptForCredentials(device.c_str(), kRequest, user.data(), size,
                                                        password.data(), size);
    return PromptResult{answered, user.c_str(), password.c_str()};
  });
}

TEST(WininetCredentialPrompt, AsksOnTheTerminalAndNeverEchoesThePassword) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.device().empty());
  std::future<PromptResult> prompt = PromptAsync(terminal.device());
  terminal.ReadUntil("User name: ");
  terminal.Type("alice\n");
  terminal.ReadUntil("Password: ");
  terminal.Type("s3cret\n");
  ASSERT_EQ(prompt.wait_for(10s), std::future_status::ready);
  const PromptResult result = prompt.get();
  // Gathers the rest of the output. The loop also ends when a read fails, which on Linux happens
  // once the prompt has closed the device.
  const std::string shown = terminal.ReadUntil("\n\n");

  EXPECT_TRUE(result.answered);
  EXPECT_EQ(result.user_name, "alice");
  EXPECT_EQ(result.password, "s3cret");
  EXPECT_NE(shown.find("server.test:8080"), std::string::npos) << shown;
  EXPECT_NE(shown.find("alice"), std::string::npos) << "the user name is echoed";
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a server's control bytes reach the terminal";
  EXPECT_TRUE(EchoIsOn(terminal.device())) << "echo not restored";
}

TEST(WininetCredentialPrompt, EndOfInputCancelsAndRestoresEcho) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.device().empty());
  std::future<PromptResult> prompt = PromptAsync(terminal.device());
  terminal.ReadUntil("User name: ");
  terminal.Type("bob\n");
  terminal.ReadUntil("Password: ");
  terminal.Type("\x04");  // end of input with echo off
  ASSERT_EQ(prompt.wait_for(10s), std::future_status::ready);
  const PromptResult result = prompt.get();
  EXPECT_FALSE(result.answered);
  // bob was already entered, so an empty name shows that cancelling also clears the first answer.
  EXPECT_EQ(result.user_name, "");
  EXPECT_TRUE(EchoIsOn(terminal.device()));
}

TEST(WininetCredentialPrompt, LongAnswersAreCutToTheBuffers) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.device().empty());
  // A size of 4 leaves room for three characters and the zero: abcdefgh becomes abc, and the rest
  // of that line must not run into the password, which is 123.
  std::future<PromptResult> prompt = PromptAsync(terminal.device(), 4);
  terminal.ReadUntil("User name: ");
  terminal.Type("abcdefgh\n");
  terminal.ReadUntil("Password: ");
  terminal.Type("123456\n");
  ASSERT_EQ(prompt.wait_for(10s), std::future_status::ready);
  const PromptResult result = prompt.get();
  EXPECT_TRUE(result.answered);
  EXPECT_EQ(result.user_name, "abc");
  EXPECT_EQ(result.password, "123");
}

TEST(WininetCredentialPrompt, DeviceThatIsNoTerminalCancels) {
  // The first path cannot be opened and the second opens but is no terminal; both must empty the
  // buffers, which start with text.
  for (const char* path : {"/nonexistent/tty", "/dev/null"}) {
    SCOPED_TRACE(path);
    char user[16] = "x";
    char password[16] = "y";
    EXPECT_FALSE(wininet::PromptForCredentials(path, kRequest, user, sizeof(user), password,
                                               sizeof(password)));
    EXPECT_STREQ(user, "");
    EXPECT_STREQ(password, "");
  }
}

// The provider that is installed after InternetSetCredentialProvider(nullptr).
INTERNET_CREDENTIAL_PROVIDER DefaultProvider() {
  // The setter reveals only the provider it replaces, so the default is installed for a moment and
  // read back by the call that reinstalls the earlier one.
  const INTERNET_CREDENTIAL_PROVIDER installed = InternetSetCredentialProvider(nullptr, nullptr);
  const INTERNET_CREDENTIAL_PROVIDER default_provider =
      InternetSetCredentialProvider(installed, nullptr);
  InternetSetCredentialProvider(installed, nullptr);
  return default_provider;
}

TEST(WininetCredentialPrompt, DefaultProviderCancelsWithoutControllingTerminal) {
  const INTERNET_CREDENTIAL_PROVIDER provider = DefaultProvider();
  ASSERT_NE(provider, nullptr);
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  // A child is used because setsid would detach the test runner itself, and fails in a process
  // group leader.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // a new session has no controlling terminal
    char user[16];
    char password[16];
    const BOOL answered =
        provider(&kRequest, user, sizeof(user), password, sizeof(password), nullptr);
    // _exit skips the exit handlers and buffers copied from the parent; status 0 stands for
    // cancelled.
    _exit(answered ? 1 : 0);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  pid_t ended = 0;
  // WNOHANG keeps the wait bounded, so a provider that blocks on input fails the test after 10 s.
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(10000);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the default provider waited for input";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the default provider answered without a terminal";
}

}  // namespace
