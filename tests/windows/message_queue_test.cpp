/*
 * Exercises the per-thread message queue from posting to retrieval: order, filters, peeking, quit,
 * waiting, stale targets and the file descriptor that mirrors the queue's state. The tests use new
 * threads as receivers, so messages left by one test cannot reach another. Queue contents are
 * checked by draining without blocking, and the descriptor by sampling it with poll. A message
 * sent from another thread runs inside the receiver's retrieval or wait call, so the receiver must
 * make that call before it joins the sender.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_window.h"

using windows_test::CreateTestWindow;
using windows_test::OnFreshThread;
using windows_test::WaitBounded;

namespace {

// All bits set, the handle value -1, which PeekMessageA takes as a request for messages that
// belong to no window. It differs from nullptr, which admits window and thread messages alike.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(~uintptr_t{0});

// Ends when the filter admits nothing more, so messages outside it stay queued for a later call. A
// range of 0, 0 means no range filter.
std::vector<UINT> DrainPeeking(HWND hwnd, UINT first, UINT last) {
  std::vector<UINT> taken;
  MSG msg;
  while (PeekMessageA(&msg, hwnd, first, last, PM_REMOVE)) taken.push_back(msg.message);
  return taken;
}

// The zero timeout makes poll report the state at this moment instead of waiting for a change.
bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

TEST(WindowsQueue, PostedMessagesComeInOrderWithTheirFields) {
  // An ASSERT_ that fails in here returns from the lambda only, not from the enclosing test.
  OnFreshThread([] {
    HWND window = CreateTestWindow({});
    ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 2));
    // With a null window the message goes to the calling thread's own queue, as the thread post
    // below does, and arrives with a null hwnd.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 3, 4));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 5, 6));
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(msg.lParam, 6);
    // GetMessageA would block on an empty queue, so a peek is what shows that exactly three
    // messages were there.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
  });
}

TEST(WindowsQueue, PeekFiltersByWindowAndRange) {
  struct Case {
    const char* name;
    int window;  // 0 any, 1 the first window, -1 thread messages only
    UINT first, last;
    std::vector<UINT> taken;
  };
  // An inverted range wraps around in unsigned arithmetic: a message passes when message - first
  // <= last - first. With first WM_USER + 3 and last WM_USER + 1 the limit is -2 as unsigned;
  // WM_USER + 2 gives -1, which is larger, so it alone is left out.
  const std::vector<Case> cases = {
      {"everything", 0, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_APP}},
      {"one window", 1, 0, 0, {WM_USER + 1}},
      {"thread messages", -1, 0, 0, {WM_USER + 2}},
      {"range", 0, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
      {"single message", 0, WM_APP, WM_APP, {WM_APP}},
      {"inverted range", 0, WM_USER + 3, WM_USER + 1, {WM_USER + 1, WM_USER + 3, WM_APP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnFreshThread([&] {
      HWND first = CreateTestWindow({});
      HWND second = CreateTestWindow({});
      PostMessageA(first, WM_USER + 1, 0, 0);
      PostMessageA(nullptr, WM_USER + 2, 0, 0);
      PostMessageA(second, WM_USER + 3, 0, 0);
      PostMessageA(second, WM_APP, 0, 0);
      HWND filter = c.window == 1 ? first : c.window == -1 ? kThreadMessagesOnly : nullptr;
      EXPECT_EQ(DrainPeeking(filter, c.first, c.last), c.taken);
      // What the filter refused must still be queued. For "thread messages" one is taken and three
      // remain, which makes the four posted.
      const size_t rest = DrainPeeking(nullptr, 0, 0).size();
      EXPECT_EQ(rest + c.taken.size(), 4u);
      DestroyWindow(first);
      DestroyWindow(second);
    });
  }
}

TEST(WindowsQueue, PeekWithoutRemovingLeavesTheMessage) {
  OnFreshThread([] {
    PostMessageA(nullptr, WM_USER, 7, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // Two peeks have seen the message, yet the drain must find it exactly once: neither removed
    // nor duplicated.
    EXPECT_EQ(DrainPeeking(nullptr, 0, 0), std::vector<UINT>{WM_USER});
  });
}

TEST(WindowsQueue, QuitIsRetrievedOnceTheOtherPostedMessagesAreGone) {
  OnFreshThread([] {
    // Quit is requested before the post on purpose: WM_USER must still come out first, for the
    // peek as well as for GetMessageA.
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    // Zero is the return value for WM_QUIT, which ends a message loop; msg is filled in all the
    // same, with the exit code in wParam.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Retrieving WM_QUIT uses up the request, so it is not reported again.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  });
}

TEST(WindowsQueue, GetMessageBlocksUntilAnotherThreadPosts) {
  OnFreshThread([] {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // a thread post needs the queue to exist
    // Taken here because inside the lambda the call would give the poster's id.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] { PostThreadMessageA(self, WM_USER, 9, 0); });
    // The post may land before or after this call starts; the result is the same either way.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 9u);
    poster.join();
  });
}

TEST(WindowsQueue, WaitMessageReturnsForPostedInputAndRunsSentMessages) {
  OnFreshThread([] {
    std::atomic<bool> sentRan{false};
    HWND window =
        CreateTestWindow([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (message == WM_USER) sentRan = true;
          return std::nullopt;
        });
    std::thread other([&] {
      SendMessageA(window, WM_USER, 0, 0);  // returns only once WaitMessage has run it
      PostMessageA(window, WM_APP, 0, 0);
    });
    // WM_APP is posted only after the send returns, so WM_USER has to run from inside this wait.
    // If it did not, the sender would stay blocked and the join below would never finish.
    EXPECT_TRUE(WaitMessage());
    other.join();
    EXPECT_TRUE(sentRan.load());
    EXPECT_EQ(DrainPeeking(nullptr, 0, 0), std::vector<UINT>{WM_APP});
    DestroyWindow(window);
  });
}

TEST(WindowsQueue, StaleWindowsAreRefusedAndTheirMessagesNeverDispatched) {
  OnFreshThread([] {
    std::atomic<int> dispatched{0};
    HWND window =
        CreateTestWindow([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (message == WM_USER) ++dispatched;
          return std::nullopt;
        });
    PostMessageA(window, WM_USER, 0, 0);
    // A hand-made copy of the queued message, since destroying the window discards the real one.
    // It stands for a message that was retrieved before its window went.
    const MSG queued{window, WM_USER, 0, 0, 0, {0, 0}};
    DestroyWindow(window);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // dropped with the window
    EXPECT_EQ(DispatchMessageA(&queued), 0);
    EXPECT_EQ(dispatched.load(), 0);

    SetLastError(0);
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The error result is -1, which is neither 0 nor false, so a loop that tests only for nonzero
    // would go on after it.
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  });
}

TEST(WindowsQueue, PostingToAThreadNeedsALiveThreadWithAQueue) {
  std::atomic<DWORD> ended{0};
  std::thread([&] {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // gives the thread its queue
    ended = GetCurrentThreadId();
  }).join();
  SetLastError(0);
  // The join above guarantees that the thread has ended, so its id no longer names a live queue.
  EXPECT_FALSE(PostThreadMessageA(ended, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
}

TEST(WindowsQueue, FileDescriptorIsReadableExactlyWhileSomethingIsPending) {
  OnFreshThread([] {
    const int fd = GetQueueFileDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetQueueFileDescriptor(), fd);
    EXPECT_FALSE(Readable(fd));

    PostMessageA(nullptr, WM_USER, 0, 0);
    PostMessageA(nullptr, WM_USER + 1, 0, 0);
    EXPECT_TRUE(Readable(fd));
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(Readable(fd));
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_TRUE(Readable(fd));  // level-triggered: one is still there
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_FALSE(Readable(fd));

    // A pending quit counts as something to retrieve, although no message was posted for it.
    PostQuitMessage(0);
    EXPECT_TRUE(Readable(fd));
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_FALSE(Readable(fd));

    // A send from another thread wakes a poll loop; peeking runs it.
    HWND window = CreateTestWindow({});
    std::thread sender([&] { SendMessageA(window, WM_USER, 0, 0); });
    pollfd entry{fd, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 10000), 1);
    // Runs the sent WM_USER but returns FALSE, because a sent message is never handed to the
    // caller. It must precede the join, as the sender is blocked until its message has run.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    sender.join();
    EXPECT_FALSE(Readable(fd));
    DestroyWindow(window);
  });
}

TEST(WindowsQueue, APostToANewSuspendedThreadIsKeptUntilItRuns) {
  struct State {
    static DWORD Run(LPVOID) {
      MSG msg;
      // The exit code carries wParam back to the test. Peeking does not block, so a lost post
      // would show as 0 rather than as a hang.
      return PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) ? static_cast<DWORD>(msg.wParam) : 0;
    }
  };
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, State::Run, nullptr, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  // The thread has not executed anything yet, so it cannot have created its queue by a call of its
  // own.
  EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 77, 0));
  ResumeThread(thread);
  ASSERT_TRUE(WaitBounded(thread));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(thread);
}

}  // namespace
