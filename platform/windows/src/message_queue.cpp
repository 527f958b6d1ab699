/*
 * Collects one thread's pending input: sent messages, posted messages and a quit flag. Post, Send
 * and PostQuit add to it, bring the event descriptor up to date and wake the owner, which takes
 * input out through TakeSent and TakePosted. While a descriptor is open, a change to that input
 * must be followed by UpdateReadiness, or pollers see a stale state. After Close nothing more is
 * accepted.
 */
#include "message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace orvane::windows {

void CompleteSent(SentMessage& sent, LRESULT result) {
  if (!sent.sender) {
    delete &sent;
    return;
  }
  sent.result = result;
  sent.done = true;
  // Reading sent after done is set relies on StateMutex: the sender cannot leave its frame until
  // the lock is let go.
  sent.sender->Wake();
}

bool MessageFilter::Matches(const PostedMessage& message) const {
  if (hwnd == kThreadMessagesOnly) {
    if (message.hwnd != nullptr) return false;
  } else if (hwnd != nullptr && message.hwnd != hwnd) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  // With first 10 and last 20, 15 matches. With first 20 and last 10, 10 and 20 match and 15 does
  // not.
  if (first <= last) return message.message >= first && message.message <= last;
  // An inverted range takes everything outside (last, first).
  return message.message <= last || message.message >= first;
}

DWORD MessageTime() {
  using namespace std::chrono;
  // The 32-bit value wraps after about 49.7 days, so compare times by unsigned difference.
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool MessageQueue::AwaitWakeUntil(std::unique_lock<std::mutex>& lock,
                                  std::chrono::steady_clock::time_point deadline) {
  // Comparing counts keeps a spurious wakeup from passing for a Wake.
  const uint64_t seen = wake_.Notifications();
  return wake_.AwaitUntil(lock, deadline, [&] { return wake_.Notifications() != seen; });
}

MessageQueue::~MessageQueue() {
  if (fd_ >= 0) close(fd_);
}

bool MessageQueue::Post(const PostedMessage& message) {
  if (closed_) return false;
  posted_.push_back(message);
  UpdateReadiness();
  Wake();
  return true;
}

bool MessageQueue::Send(SentMessage* message) {
  if (closed_) return false;
  sent_.push_back(message);
  UpdateReadiness();
  Wake();
  return true;
}

// Quit is a flag, not a queue entry: a second call before it is taken just replaces the exit code.
void MessageQueue::PostQuit(int exitCode) {
  if (closed_) return;
  quitPending_ = true;
  quitCode_ = exitCode;
  UpdateReadiness();
  Wake();
}

SentMessage* MessageQueue::TakeSent() {
  if (sent_.empty()) return nullptr;
  SentMessage* sent = sent_.front();
  sent_.pop_front();
  UpdateReadiness();
  return sent;
}

std::optional<PostedMessage> MessageQueue::TakePosted(const MessageFilter& filter, bool remove) {
  auto found = std::find_if(posted_.begin(), posted_.end(),
                            [&](const PostedMessage& m) { return filter.Matches(m); });
  if (found != posted_.end()) {
    PostedMessage message = *found;
    if (remove) posted_.erase(found);
    UpdateReadiness();
    return message;
  }
  // WM_QUIT comes only when no posted message matches, and it ignores the filter, so a retrieval
  // limited to one window still gets it.
  if (!quitPending_) return std::nullopt;
  if (remove) quitPending_ = false;
  UpdateReadiness();
  return PostedMessage{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, MessageTime()};
}

void MessageQueue::DropMessagesFor(HWND hwnd) {
  posted_.erase_if([&](const PostedMessage& m) { return m.hwnd == hwnd; });
  sent_.erase_if([&](SentMessage* m) {
    if (m->hwnd != hwnd) return false;
    CompleteSent(*m, 0);
    return true;
  });
  UpdateReadiness();
}

void MessageQueue::Close() {
  closed_ = true;
  for (SentMessage* sent : sent_) CompleteSent(*sent, 0);
  sent_.clear();
  posted_.clear();
  quitPending_ = false;
  if (fd_ >= 0) {
    close(fd_);
    // Keeps the destructor from closing the same number again, which might belong to another file
    // by then.
    fd_ = -1;
  }
}

int MessageQueue::FileDescriptor() {
  if (fd_ < 0 && !closed_) {
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fdReadable_ = false;
    // A new eventfd starts at 0, so input that is already pending has to be signalled now.
    UpdateReadiness();
  }
  return fd_;
}

void MessageQueue::UpdateReadiness() {
  if (fd_ < 0) return;
  const bool pending = !sent_.empty() || HasPostedInput();
  // Three posts in a row write once, which keeps the counter at 1 and lets a single read clear it.
  if (pending == fdReadable_) return;
  eventfd_t value = 1;
  // The counter is 0 or 1 and only changed here, so neither call can block or fail.
  if (pending) {
    eventfd_write(fd_, value);
  } else {
    eventfd_read(fd_, &value);
  }
  fdReadable_ = pending;
}

}  // namespace orvane::windows
