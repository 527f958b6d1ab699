/*
 * Checks thread and handle calls of the Windows API against real threads and events: exit codes,
 * suspension, stack size, ids, last errors, duplicates, bad handles and handle counts. The tests
 * that need a controllable thread start Probe::Run and steer it through the event in a Probe on
 * their own stack. They set that event, wait for the thread and only then let the Probe go,
 * because the thread uses it until it returns. The handle tests work mostly on events and compare
 * return values with the last error.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "test_window.h"

using windows_test::WaitBounded;

namespace {

// State shared by a test and the thread it starts, passed as the thread argument. The event is
// manual-reset, so it can be set before the thread reaches its wait and is still found set. The
// two results are atomic because the test may read them while the thread runs.
struct Probe {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> started{false};
  std::atomic<DWORD> idInside{0};
  ~Probe() { CloseHandle(release); }

  // Records its id, waits for release and ends with exit code 42.
  static DWORD Run(LPVOID self) {
    auto& probe = *static_cast<Probe*>(self);
    // Set before the wait, so the flag shows that the routine was entered even while release is
    // still unset.
    probe.started = true;
    probe.idInside = GetCurrentThreadId();
    WaitBounded(probe.release);
    return 42;
  }
};

TEST(WindowsThread, HandleIsSignalledWhenTheRoutineReturnsWithItsExitCode) {
  Probe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0x2000, Probe::Run, &probe, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The thread is still waiting for release, so the query succeeds but yields STILL_ACTIVE. The
  // real code, 42, appears only after the routine has returned.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  SetEvent(probe.release);
  ASSERT_TRUE(WaitBounded(thread));
  EXPECT_EQ(probe.idInside.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  CloseHandle(thread);
}

TEST(WindowsThread, ASuspendedThreadRunsOnlyOnceResumed) {
  Probe probe;
  // Released in advance, so that suspension is the only thing that can hold the thread back and it
  // runs straight through once resumed.
  SetEvent(probe.release);
  HANDLE thread = CreateThread(nullptr, 0, Probe::Run, &probe, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.started.load());
  // ResumeThread returns the suspend count from before the call: 1 here, and 0 below, where the
  // thread has already ended and nothing is suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_TRUE(WaitBounded(thread));
  EXPECT_TRUE(probe.started.load());
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

// The component's worker is created with a tiny stack size; its handlers still need a normal one.
TEST(WindowsThread, TheStackSizeDoesNotLimitTheStack) {
  struct Deep {
    static DWORD Run(LPVOID) {
      // The frame takes 1,048,576 bytes, 128 times the 0x2000 (8192) requested below. Filling it
      // touches the whole range, and its last byte, 1, becomes the exit code that proves the
      // routine got to its end.
      volatile char frame[1 << 20];
      std::memset(const_cast<char*>(frame), 1, sizeof frame);
      return frame[sizeof frame - 1];
    }
  };
  HANDLE thread = CreateThread(nullptr, 0x2000, Deep::Run, nullptr, 0, nullptr);
  ASSERT_TRUE(WaitBounded(thread));
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(thread);
}

TEST(WindowsThread, ClosingTheHandleLeavesTheThreadRunningAndADuplicateValid) {
  Probe probe;
  HANDLE thread = CreateThread(nullptr, 0, Probe::Run, &probe, 0, nullptr);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &duplicate, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(duplicate, thread);
  EXPECT_TRUE(CloseHandle(thread));
  // A time-out rather than WAIT_FAILED shows two things: the duplicate is still a valid handle,
  // and the thread is still waiting for release.
  EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_TIMEOUT);
  SetEvent(probe.release);
  ASSERT_TRUE(WaitBounded(duplicate));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(duplicate, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(duplicate);
}

TEST(WindowsThread, IdsAreUniqueAmongLiveThreadsAndStable) {
  constexpr int kThreads = 8;
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector does not reallocate under them.
  std::vector<DWORD> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ids[i] = GetCurrentThreadId();
      WaitBounded(gate);  // all alive at once
      // An id that changed during the wait is replaced by 0, which the count of zeros below
      // reports.
      if (GetCurrentThreadId() != ids[i]) ids[i] = 0;
    });
  }
  SetEvent(gate);
  for (auto& thread : threads) thread.join();
  // The calling thread joins the comparison, which makes nine ids. Two equal ones would leave the
  // set with eight entries against a vector of nine.
  ids.push_back(GetCurrentThreadId());
  EXPECT_EQ(std::set<DWORD>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
  CloseHandle(gate);
}

TEST(WindowsThread, LastErrorIsPerThread) {
  SetLastError(1234);
  // Starts at 1, so that a 0 afterwards must have come from the new thread and neither from this
  // initial value nor from the 1234 set here.
  DWORD seen = 1;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(99);
  }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(WindowsHandles, StaleWrongAndForeignHandlesFailWithoutHarm) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  HANDLE garbage = reinterpret_cast<HANDLE>(0x7777);
  DWORD code = 0;
  HANDLE out = nullptr;
  struct Case {
    const char* name;
    bool failed;
  };
  // The calls run while this array is initialised, from top to bottom; the loop below only reports
  // which of them did not fail as expected.
  const Case cases[] = {
      {"close twice", !CloseHandle(closed)},
      {"set closed", !SetEvent(closed)},
      {"reset garbage", !ResetEvent(garbage)},
      {"wait closed", WaitForSingleObject(closed, 0) == WAIT_FAILED},
      {"exit code of an event", !GetExitCodeThread(event, &code)},
      {"resume an event", ResumeThread(event) == static_cast<DWORD>(-1)},
      {"thread id of garbage", GetThreadId(garbage) == 0},
      {"duplicate closed",
       !DuplicateHandle(GetCurrentProcess(), closed, GetCurrentProcess(), &out, 0, FALSE, 0)},
      {"set a thread", !SetEvent(GetCurrentProcess())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.failed);
  }
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(garbage));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(out, nullptr);
  CloseHandle(event);
}

TEST(WindowsHandles, ADuplicateEventIsTheSameObjectAndOutlivesTheOriginal) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
  // Either order of the two threads passes: a wait that begins before the reset finds the event
  // set, and one that begins after it blocks until the set through the duplicate.
  std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(duplicate, 10000), WAIT_OBJECT_0); });
  ResetEvent(duplicate);
  CloseHandle(event);  // a wait through the duplicate stays valid
  SetEvent(duplicate);
  waiter.join();
  EXPECT_FALSE(SetEvent(event));
  CloseHandle(duplicate);
}

TEST(WindowsHandles, TheProcessHandleCountFollowsOpensAndCloses) {
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE duplicate = nullptr;
  DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  DWORD count = 0;
  EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
  // Each handle counts, not each object: the event and its duplicate add two although they share
  // one event. The comparison holds only while nothing else in the process opens or closes
  // handles.
  EXPECT_EQ(count, before + 2);
  CloseHandle(event);
  CloseHandle(duplicate);
  EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
  EXPECT_EQ(count, before);
  // The event was closed above, so its value now serves as an invalid process handle.
  EXPECT_FALSE(GetProcessHandleCount(event, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetProcessHandleCount(GetCurrentProcess(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
