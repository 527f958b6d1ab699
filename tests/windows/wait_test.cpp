/*
 * Exercises the Win32 wait functions with events, threads and message queues. Time-outs of zero
 * turn a wait into a poll that reads an object's state at once, while waits that depend on another
 * thread get a long or infinite limit. The return value carries most of the meaning: WAIT_OBJECT_0
 * plus an index names the handle that ended the wait, and WAIT_OBJECT_0 plus the handle count
 * means input arrived. Message queues belong to threads, and the MsgWait tests do their work
 * inside OnFreshThread.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_window.h"

using windows_test::CreateTestWindow;
using windows_test::OnFreshThread;

namespace {

using Clock = std::chrono::steady_clock;

// Owns two unnamed events that share a reset mode but start in their own states. Both handles
// close at the end of the scope, so a thread that signals one of them must be joined before then.
struct Events {
  HANDLE first;
  HANDLE second;
  Events(BOOL manual, BOOL firstSet, BOOL secondSet)
      : first(CreateEventA(nullptr, manual, firstSet, nullptr)),
        second(CreateEventA(nullptr, manual, secondSet, nullptr)) {}
  ~Events() {
    CloseHandle(first);
    CloseHandle(second);
  }
};

TEST(WindowsWait, ManualResetStaysSetAndAutoResetReleasesOneWait) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  };
  // A wait leaves a manual-reset event set, so the second poll succeeds again; an auto-reset event
  // is taken by the first poll, so the second times out.
  for (Case c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
    SCOPED_TRACE(c.manual ? "manual" : "auto");
    HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    // In the auto-reset case the event is clear by now, so it is set again to give ResetEvent
    // something to undo.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
  }
}

TEST(WindowsWait, AManualEventReleasesEveryWaitingThread) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::thread waiters[4];
  for (auto& waiter : waiters) {
    waiter = std::thread([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  }
  // One call frees all four threads because a manual-reset event stays set: a thread that only
  // reaches its wait after this line passes too. An auto-reset event would free one thread and the
  // joins below would hang.
  SetEvent(event);
  // The threads use the event and the counter by reference, so they are joined before the counter
  // is read and the handle closed.
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 4);
  CloseHandle(event);
}

TEST(WindowsWait, TimesOutAfterTheTimeGiven) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  // The bound is 5 ms below the 50 ms asked for, which tolerates a wait that ends slightly early
  // by this clock. There is no upper bound, so a busy machine does not fail the test.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
  CloseHandle(event);
}

TEST(WindowsWait, WaitAnyGivesTheLowestSignalledIndex) {
  Events events(TRUE, FALSE, TRUE);
  const HANDLE handles[] = {events.first, events.second};
  // Only index 1 is set, hence WAIT_OBJECT_0 + 1. The events are manual-reset, so it is still set
  // in the next wait, where both are signalled and index 0 wins.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(events.first);
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
}

TEST(WindowsWait, WaitAllConsumesNothingUntilEveryObjectIsSignalled) {
  Events events(FALSE, TRUE, FALSE);
  const HANDLE handles[] = {events.first, events.second};
  // The first event is auto-reset and set, the second is clear. The failed wait-all must not take
  // the first one, which the next poll proves by taking it itself.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events.first, 0), WAIT_OBJECT_0);  // still set, now taken

  // The poll above cleared the first event, so it is set again; the second is set from another
  // thread, possibly after the wait has begun.
  SetEvent(events.first);
  std::thread setter([&] { SetEvent(events.second); });
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 10000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);  // both taken
}

TEST(WindowsWait, BadArgumentsFail) {
  // Every event here is signalled, so a wait with good arguments would succeed at once and a
  // failure can only come from the arguments.
  Events events(TRUE, TRUE, TRUE);
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  const HANDLE withClosed[] = {events.first, closed};
  const HANDLE twice[] = {events.first, events.first};
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  // The array is one longer than the limit and repeats one live handle, which wait-any accepts, so
  // the count is the only thing wrong with it.
  for (HANDLE& h : many) h = events.first;
  struct Case {
    const char* name;
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  };
  const Case cases[] = {
      {"no handles", 0, withClosed, FALSE, ERROR_INVALID_PARAMETER},
      {"null array", 2, nullptr, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
      {"closed handle", 2, withClosed, FALSE, ERROR_INVALID_HANDLE},
      {"same object twice in wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the last error ensures that the code checked below was set by this case's call.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The duplicate array that failed above works here: repeating an object is only an error
  // together with wait-all.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  // A process becomes signalled when it ends, so polling the running one times out.
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
}

TEST(WindowsMsgWait, ReturnsForASignalledHandle) {
  OnFreshThread([] {
    Events events(TRUE, FALSE, FALSE);
    const HANDLE handles[] = {events.first, events.second};
    std::thread setter([&] { SetEvent(events.second); });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    setter.join();
  });
}

TEST(WindowsMsgWait, ReturnsCountForPostedInputThatTheMaskAsksFor) {
  struct Case {
    DWORD mask;
    DWORD result;
  };
  // One handle is passed, so input is reported as WAIT_OBJECT_0 + 1. The last two masks do not
  // include posted messages, so the wait times out although one is queued.
  const Case cases[] = {
      {QS_POSTMESSAGE, WAIT_OBJECT_0 + 1}, {QS_ALLPOSTMESSAGE, WAIT_OBJECT_0 + 1},
      {QS_ALLINPUT, WAIT_OBJECT_0 + 1},    {QS_ALLEVENTS, WAIT_OBJECT_0 + 1},
      {QS_SENDMESSAGE, WAIT_TIMEOUT},      {0, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    OnFreshThread([&] {
      Events events(TRUE, FALSE, FALSE);
      // With a null window the message goes to the calling thread's own queue, so it is there
      // before the wait starts. The event is never set, which leaves the message as the only thing
      // that can end the wait.
      PostMessageA(nullptr, WM_USER, 0, 0);
      EXPECT_EQ(MsgWaitForMultipleObjects(1, &events.first, FALSE, 20, c.mask), c.result);
      MSG msg;
      EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the wait left it queued
    });
  }
}

TEST(WindowsMsgWait, WithNoHandlesWaitsForInputOrTheTimeOut) {
  OnFreshThread([] {
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    // Taken here because inside the lambda the call would give the poster's id.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] { PostThreadMessageA(self, WM_USER, 0, 0); });
    // With no handles the count is 0, so input is reported as plain WAIT_OBJECT_0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    poster.join();
  });
}

// The wait ends only when the sender's thread ends, and that needs our thread to run its send.
TEST(WindowsMsgWait, RunsSentMessagesWhileItWaits) {
  OnFreshThread([] {
    const DWORD self = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    HWND window =
        CreateTestWindow([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (message != WM_USER) return std::nullopt;
          ranOn = GetCurrentThreadId();
          return 5;
        });
    // Carries the target in and the result out through CreateThread's single pointer argument. It
    // lives on this stack, so the thread must end before the scope does.
    struct Sender {
      HWND target;
      LRESULT result = 0;
      static DWORD Run(LPVOID self) {
        auto& sender = *static_cast<Sender*>(self);
        sender.result = SendMessageA(sender.target, WM_USER, 0, 0);
        return 0;
      }
    } sender{window};
    HANDLE thread = CreateThread(nullptr, 0, Sender::Run, &sender, 0, nullptr);
    // The thread handle is signalled once Run has returned, which is after SendMessageA has stored
    // the answer; the result can therefore be a plain field.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(sender.result, 5);
    // The sender called, but the procedure must have run on the thread that owns the window.
    EXPECT_EQ(ranOn.load(), self);
    CloseHandle(thread);
    DestroyWindow(window);
  });
}

}  // namespace
