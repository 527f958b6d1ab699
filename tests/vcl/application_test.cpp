#include "vcl/application.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kStop = WM_APP + 2;

std::atomic<int> pings{0};
std::atomic<DWORD> handlerThread{0};

LRESULT TestWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPing) {
    handlerThread = GetCurrentThreadId();
    ++pings;
    return 40 + static_cast<LRESULT>(wParam);
  }
  if (msg == kStop) {
    Application->Terminate();
    return 0;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// A hidden window of the test's thread, with a class of its own.
class VclApplication : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "VclApplicationTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "VclApplicationTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    pings = 0;
  }
  void TearDown() override {
    DestroyWindow(window_);
    UnregisterClassA("VclApplicationTest", nullptr);
  }

  // Runs the loop on this thread until done() or the deadline; false on time-out.
  static bool PumpUntil(auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  HWND window_ = nullptr;
};

TEST_F(VclApplication, ProcessMessagesDispatchesPostedMessagesAndReturns) {
  ASSERT_NE(Application, nullptr);
  PostMessageA(window_, kPing, 0, 0);
  PostMessageA(window_, kPing, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(pings, 2);
  Application->ProcessMessages();  // nothing waiting: returns at once
  EXPECT_EQ(pings, 2);
}

TEST_F(VclApplication, CrossThreadSendIsHandledOnTheOwnerThread) {
  std::atomic<LRESULT> result{0};
  std::thread sender([&] { result = SendMessageA(window_, kPing, 2, 0); });
  const bool handled = PumpUntil([&] { return result.load() != 0; });
  sender.join();
  ASSERT_TRUE(handled);
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(handlerThread.load(), GetCurrentThreadId());
}

TEST_F(VclApplication, RunEndsOnTerminateFromAHandlerAndFromAnotherThread) {
  PostMessageA(window_, kPing, 0, 0);
  PostMessageA(window_, kStop, 0, 0);
  TApplication app(nullptr);  // a loop of its own, so the global stays usable
  TApplication* global = Application;
  Application = &app;
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(pings, 1);

  TApplication second(nullptr);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    second.Terminate();
  });
  second.Run();  // blocked in GetMessageA until the other thread wakes it
  stopper.join();
  EXPECT_TRUE(second.Terminated());
  Application = global;
}

TEST_F(VclApplication, QuitMessageTerminates) {
  TApplication app(nullptr);
  PostQuitMessage(0);
  app.HandleMessage();
  EXPECT_TRUE(app.Terminated());
}

}  // namespace
