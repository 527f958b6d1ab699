#include <windows.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "test_window.h"

using windows_test::CreateTestWindow;
using windows_test::Handler;
using windows_test::WaitBounded;
using windows_test::WindowThread;

namespace {

constexpr UINT kAsk = WM_USER + 1;

bool QueueBecomesReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 10000) == 1;
}

TEST(WindowsSend, SameThreadCallsTheProcedureAtOnceAndReentrantly) {
  const DWORD self = GetCurrentThreadId();
  HWND window = CreateTestWindow(
      [&](HWND hwnd, UINT message, WPARAM depth, LPARAM) -> std::optional<LRESULT> {
        if (message != kAsk) return std::nullopt;
        EXPECT_EQ(GetCurrentThreadId(), self);
        EXPECT_FALSE(InSendMessage());
        return depth == 0 ? 1 : 1 + SendMessageA(hwnd, kAsk, depth - 1, 0);
      });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageA(window, kAsk, 4, 0), 5);
  DestroyWindow(window);
}

TEST(WindowsSend, CrossThreadBlocksUntilTheWindowThreadReturnsTheResult) {
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> inSend{false};
  WindowThread owner([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != kAsk) return std::nullopt;
    ranOn = GetCurrentThreadId();
    inSend = InSendMessage() != FALSE;
    return static_cast<LRESULT>(wParam * 3);
  });
  EXPECT_EQ(SendMessageA(owner.Window(), kAsk, 14, 0), 42);
  EXPECT_EQ(ranOn.load(), owner.Id());
  EXPECT_TRUE(inSend.load());
}

// A sends to B; B's procedure sends back to A's window, several levels deep. The blocked
// senders must run what is sent to them, or both hang.
TEST(WindowsSend, NestedSendsBetweenTwoThreadsDoNotDeadlock) {
  std::atomic<HWND> mainWindow{nullptr};
  WindowThread other([&](HWND, UINT message, WPARAM depth, LPARAM) -> std::optional<LRESULT> {
    if (message != kAsk) return std::nullopt;
    return depth == 0 ? 1 : 1 + SendMessageA(mainWindow, kAsk, depth - 1, 0);
  });
  const DWORD self = GetCurrentThreadId();
  mainWindow =
      CreateTestWindow([&](HWND, UINT message, WPARAM depth, LPARAM) -> std::optional<LRESULT> {
        if (message != kAsk) return std::nullopt;
        EXPECT_EQ(GetCurrentThreadId(), self);
        EXPECT_TRUE(InSendMessage());
        return depth == 0 ? 1 : 1 + SendMessageA(other.Window(), kAsk, depth - 1, 0);
      });
  EXPECT_EQ(SendMessageA(other.Window(), kAsk, 9, 0), 10);
  DestroyWindow(mainWindow);
}

TEST(WindowsSend, EightThreadsEachSendingAThousandRunAllOnTheWindowThread) {
  constexpr int kSenders = 8;
  constexpr int kSends = 1000;
  int handled = 0;  // touched by the window thread only; a race here is a fault
  DWORD windowThread = 0;
  WindowThread owner([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != kAsk) return std::nullopt;
    if (GetCurrentThreadId() != windowThread) return -1;
    ++handled;
    return static_cast<LRESULT>(wParam + 1);
  });
  windowThread = owner.Id();
  std::atomic<int> wrong{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (int i = 0; i < kSends; ++i) {
        if (SendMessageA(owner.Window(), kAsk, i, 0) != i + 1) ++wrong;
      }
    });
  }
  for (auto& sender : senders) sender.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(SendMessageA(owner.Window(), WM_NULL, 0, 0), 0);  // orders the read of handled
  EXPECT_EQ(handled, kSenders * kSends);
  // Far below this even under the sanitizers; a lost wake-up or a polling wait shows here.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// The window's thread is busy while a send waits in its queue; then the window goes.
TEST(WindowsSend, DestroyingTheWindowReleasesAWaitingSender) {
  HANDLE busy = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> askRan{false};
  std::atomic<bool> sawSend{false};
  WindowThread owner([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kAsk) askRan = true;
    if (message != WM_APP) return std::nullopt;
    SetEvent(busy);
    sawSend = QueueBecomesReadable(GetQueueFileDescriptor());  // only the send is pending
    DestroyWindow(hwnd);
    return 0;
  });
  ASSERT_TRUE(PostMessageA(owner.Window(), WM_APP, 0, 0));
  ASSERT_TRUE(WaitBounded(busy));
  LRESULT result = -1;
  std::thread sender([&] { result = SendMessageA(owner.Window(), kAsk, 0, 0); });
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sawSend.load());
  EXPECT_FALSE(askRan.load());
  CloseHandle(busy);
}

struct EndingThread {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> sawSend{false};

  // Creates a window, waits for a send to arrive and ends without processing it.
  static DWORD Run(LPVOID self) {
    auto& state = *static_cast<EndingThread*>(self);
    state.window = CreateTestWindow({});
    SetEvent(state.ready);
    state.sawSend = QueueBecomesReadable(GetQueueFileDescriptor());
    return 0;
  }
};

TEST(WindowsSend, TheWindowThreadEndingReleasesAWaitingSenderAndItsWindowsGo) {
  EndingThread state;
  HANDLE thread = CreateThread(nullptr, 0, EndingThread::Run, &state, 0, nullptr);
  ASSERT_TRUE(WaitBounded(state.ready));
  EXPECT_EQ(SendMessageA(state.window, kAsk, 0, 0), 0);
  ASSERT_TRUE(WaitBounded(thread));
  EXPECT_TRUE(state.sawSend.load());
  EXPECT_FALSE(IsWindow(state.window));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(state.window, kAsk, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  CloseHandle(thread);
  CloseHandle(state.ready);
}

TEST(WindowsSend, NoWindowStaleWindowAndTheDesktopAnswerZero) {
  HWND stale = CreateTestWindow({});
  DestroyWindow(stale);
  for (HWND target : {HWND{nullptr}, stale}) {
    SetLastError(0);
    EXPECT_EQ(SendMessageA(target, kAsk, 1, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  }
  EXPECT_EQ(SendMessageA(GetDesktopWindow(), kAsk, 1, 1), 0);
}

// A posted message is older than the send, yet the send runs first.
TEST(WindowsSend, SentMessagesRunBeforePostedOnesInGetMessage) {
  constexpr UINT kLast = WM_APP + 3;
  HANDLE busy = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<UINT> order;  // read once the window thread has set done
  WindowThread owner([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message < WM_APP) return std::nullopt;
    if (message == kLast) {
      SetEvent(done);
      return 0;
    }
    order.push_back(message);
    if (message == WM_APP) {
      SetEvent(busy);
      WaitBounded(go);
    }
    return 0;
  });
  ASSERT_TRUE(PostMessageA(owner.Window(), WM_APP, 0, 0));
  ASSERT_TRUE(WaitBounded(busy));
  ASSERT_TRUE(PostMessageA(owner.Window(), WM_APP + 1, 0, 0));

  // The sender answers our own send only from inside its blocked send, so once that returns
  // its message is queued behind the posted one.
  struct Sender {
    HWND target;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    static DWORD Run(LPVOID self) {
      auto& sender = *static_cast<Sender*>(self);
      sender.window = CreateTestWindow({});
      SetEvent(sender.ready);
      SendMessageA(sender.target, WM_APP + 2, 0, 0);
      DestroyWindow(sender.window);
      return 0;
    }
  } sender{owner.Window()};
  HANDLE thread = CreateThread(nullptr, 0, Sender::Run, &sender, 0, nullptr);
  ASSERT_TRUE(WaitBounded(sender.ready));
  SendMessageA(sender.window, WM_NULL, 0, 0);
  SetEvent(go);
  ASSERT_TRUE(WaitBounded(thread));
  ASSERT_TRUE(PostMessageA(owner.Window(), kLast, 0, 0));  // runs after the posted one
  ASSERT_TRUE(WaitBounded(done));
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_APP + 2, WM_APP + 1}));
  for (HANDLE h : {busy, go, done, thread, sender.ready}) CloseHandle(h);
}

}  // namespace

// The window's thread is busy while notifications reach it: each returns at once; they run before
// the message posted ahead of them, in their order, and one still queued when the window goes is
// dropped without running (and freed: the sanitizer build sees a leak).
TEST(WindowsSend, NotificationsReturnAtOnceRunAsSentAndGoWithTheWindow) {
  HANDLE busy = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<WPARAM> order;  // the window thread's, read after its last send
  std::atomic<bool> inSend{false};
  WindowThread owner([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_APP) {
      SetEvent(busy);
      WaitBounded(go);
      return 0;
    }
    if (message != kAsk) return std::nullopt;
    order.push_back(wParam);
    inSend = InSendMessage() != FALSE;
    if (wParam == 2) DestroyWindow(hwnd);  // the third is still queued
    return 0;
  });
  ASSERT_TRUE(PostMessageA(owner.Window(), WM_APP, 0, 0));
  ASSERT_TRUE(WaitBounded(busy));
  ASSERT_TRUE(PostMessageA(owner.Window(), WM_APP + 1, 0, 0));
  for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(SendNotifyMessageA(owner.Window(), kAsk, i, 0));
  SetEvent(go);
  // A blocking send behind them comes back once the window is gone.
  EXPECT_EQ(SendMessageA(owner.Window(), kAsk, 4, 0), 0);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
  EXPECT_TRUE(inSend.load());
  SetLastError(0);
  EXPECT_FALSE(SendNotifyMessageA(owner.Window(), kAsk, 5, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  CloseHandle(go);
  CloseHandle(busy);
}
