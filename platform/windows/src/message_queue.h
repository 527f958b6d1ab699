// One thread's message queue: posted messages, messages sent from other threads, the quit flag.
#pragma once

#include <orvane/change_wait.h>
#include <orvane/lazy_deque.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace orvane::windows {

class MessageQueue;

struct PostedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

// A message sent from another thread. A blocking send's lives on the sender's stack and the sender
// sleeps until done is set, so whoever completes it must not touch it afterwards; a notification
// (no sender) is the queue's, and completing it frees it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  MessageQueue* sender;  // nullptr: a notification, made with new
  LRESULT result = 0;
  bool done = false;
};

// Hands the result back and wakes the sender, or frees a notification. Caller holds StateMutex.
void CompleteSent(SentMessage& sent, LRESULT result);

// Which posted messages a retrieval takes: hwnd nullptr takes any, HWND(-1) only thread messages
// (hwnd 0), another value that window's. first == last == 0 takes every message number.
struct MessageFilter {
  HWND hwnd;
  UINT first;
  UINT last;

  bool Matches(const PostedMessage& message) const;
};

inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(~uintptr_t{0});

DWORD MessageTime();

// Every member except the constructor and the thread id needs StateMutex held.
class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId) : threadId_(threadId) {}
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;
  ~MessageQueue();

  DWORD ThreadId() const { return threadId_; }

  // The owner thread waits for the next Wake in every wait; anything it may wait for wakes it.
  // Both return with the lock held; the caller looks again at what it waits for.
  void Wake() { wake_.NotifyAll(); }
  void AwaitWake(std::unique_lock<std::mutex>& lock) { wake_.AwaitNotification(lock); }
  // False when `deadline` came first.
  bool AwaitWakeUntil(std::unique_lock<std::mutex>& lock,
                      std::chrono::steady_clock::time_point deadline);

  bool IsClosed() const { return closed_; }
  // Both fail once the queue is closed.
  bool Post(const PostedMessage& message);
  bool Send(SentMessage* message);
  void PostQuit(int exitCode);

  SentMessage* TakeSent();
  // The first posted message that matches, else WM_QUIT if quitting; removed when remove is set.
  std::optional<PostedMessage> TakePosted(const MessageFilter& filter, bool remove);
  bool HasPostedInput() const { return !posted_.empty() || quitPending_; }

  // Drops the window's posted messages; its waiting senders get 0.
  void DropMessagesFor(HWND hwnd);
  // The owner thread has ended: everything pending is dropped, senders get 0, the fd is closed.
  void Close();

  // Readable exactly while something is pending. Made on first call; -1 if it cannot be made.
  int FileDescriptor();

 private:
  void UpdateReadiness();

  const DWORD threadId_;
  ChangeWait wake_;                  // notified by Wake, under StateMutex
  LazyDeque<PostedMessage> posted_;  // both made at their first message
  LazyDeque<SentMessage*> sent_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  bool closed_ = false;
  int fd_ = -1;
  bool fdReadable_ = false;
};

}  // namespace orvane::windows
