/*
 * Checks window classes and the life of a window: registering, finding and removing a class, the
 * messages that creation and destruction send, and which thread may destroy a window. The class
 * tests tell procedures apart by their answer to WM_USER, and most window tests pass
 * CreateTestWindow a handler or check the handle it returns. Handles are tested with IsWindow both
 * from inside the procedure and after the window is gone.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "test_window.h"

using windows_test::CreateTestWindow;
using windows_test::OnFreshThread;

namespace {

// FirstProc and SecondProc differ only in their answer to WM_USER, 1 or 2. The rest goes to
// DefWindowProcA, which lets creation go ahead.
LRESULT FirstProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_USER ? 1 : DefWindowProcA(hwnd, message, wParam, lParam);
}
LRESULT SecondProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_USER ? 2 : DefWindowProcA(hwnd, message, wParam, lParam);
}

WNDCLASSA ClassRecord(LPCSTR name, WNDPROC procedure, HINSTANCE instance) {
  WNDCLASSA record{};
  record.lpfnWndProc = procedure;
  record.hInstance = instance;
  record.lpszClassName = name;
  return record;
}

// The instance matters as much as the name, since a class is looked up by both.
HWND CreateOfClass(LPCSTR name, HINSTANCE instance) {
  return CreateWindowExA(0, name, "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}

TEST(WindowsClass, RegisterLookUpUnregisterAndRegisterAnew) {
  // Gives the class an owner other than the main module, so that the lookup through
  // GetModuleHandleA(nullptr) further down has to fail.
  HINSTANCE instance = RegisterModuleMessageTable("ClassOwner.dll", nullptr, 0);
  const WNDCLASSA first = ClassRecord("RelayLike", FirstProc, instance);
  ASSERT_NE(RegisterClassA(&first), 0);
  SetLastError(0);
  // The same name and instance cannot be registered twice; the first record stays in force.
  EXPECT_EQ(RegisterClassA(&first), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSA found{};
  ASSERT_TRUE(GetClassInfoA(instance, "relaylike", &found));  // names ignore case
  EXPECT_EQ(found.lpfnWndProc, FirstProc);
  EXPECT_EQ(found.hInstance, instance);
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "RelayLike", &found));  // other module

  // No window of the class exists yet, and a class with open windows cannot be unregistered.
  ASSERT_TRUE(UnregisterClassA("RelayLike", instance));
  SetLastError(0);
  EXPECT_FALSE(GetClassInfoA(instance, "RelayLike", &found));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_FALSE(UnregisterClassA("RelayLike", instance));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);

  // The same name now comes with another procedure. An answer of 2 to WM_USER shows that nothing
  // of the first registration is left; 1 would mean the old procedure still ran.
  const WNDCLASSA second = ClassRecord("RelayLike", SecondProc, instance);
  ASSERT_NE(RegisterClassA(&second), 0);
  ASSERT_TRUE(GetClassInfoA(instance, "RelayLike", &found));
  EXPECT_EQ(found.lpfnWndProc, SecondProc);
  HWND window = CreateOfClass("RelayLike", instance);
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 2);
  // The window goes first, because it would keep its class from being unregistered.
  DestroyWindow(window);
  UnregisterClassA("RelayLike", instance);
}

TEST(WindowsClass, CreatingAWindowOfAnUnknownClassFails) {
  SetLastError(0);
  EXPECT_EQ(CreateOfClass("NeverRegistered", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(WindowsWindow, CreationAndDestructionSendTheirMessagesInOrder) {
  OnFreshThread([] {
    std::vector<std::string> seen;
    HWND window =
        CreateTestWindow([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          // The handle must already be valid in WM_NCCREATE and still be valid in WM_NCDESTROY. An
          // invalid one adds " dead" to the entry, so the single comparison below checks order and
          // validity together.
          const bool alive = IsWindow(hwnd);
          switch (message) {
            case WM_NCCREATE:
              seen.push_back(alive ? "nccreate" : "nccreate dead");
              break;
            case WM_CREATE:
              seen.push_back("create");
              break;
            case WM_DESTROY:
              seen.push_back(alive ? "destroy" : "destroy dead");
              break;
            case WM_NCDESTROY:
              seen.push_back(alive ? "ncdestroy" : "ncdestroy dead");
              break;
          }
          return std::nullopt;
        });
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    // Posted rather than sent, so it waits in the queue while the window is destroyed, with no
    // message loop to fetch it.
    PostMessageA(window, WM_USER, 0, 0);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(seen, (std::vector<std::string>{"nccreate", "create", "destroy", "ncdestroy"}));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // its posted message went too
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  });
}

TEST(WindowsWindow, AProcedureRefusingCreationMeansNoWindow) {
  struct Case {
    UINT refused;
    LRESULT answer;
    std::vector<UINT> seen;
  };
  // The two messages refuse in different ways: FALSE for WM_NCCREATE, -1 for WM_CREATE. A refusal
  // at WM_NCCREATE is followed by WM_NCDESTROY alone, while one at WM_CREATE brings WM_DESTROY as
  // well.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    std::vector<UINT> seen;
    HWND made = nullptr;
    HWND window =
        CreateTestWindow([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          // Creation returns null here, so the procedure is the only place to learn the handle
          // that must be dead afterwards.
          made = hwnd;
          seen.push_back(message);
          if (message == c.refused) return c.answer;
          return std::nullopt;
        });
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(WindowsWindow, OnlyTheOwningThreadDestroysAndCloseDestroysByDefault) {
  HWND window = CreateTestWindow({});
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
  EXPECT_EQ(process, static_cast<DWORD>(getpid()));
  // Starts as TRUE so that the check fails unless the other thread's call really returned FALSE.
  BOOL destroyedElsewhere = TRUE;
  std::thread([&] { destroyedElsewhere = DestroyWindow(window); }).join();
  EXPECT_FALSE(destroyedElsewhere);
  EXPECT_TRUE(IsWindow(window));
  // The default handling of WM_CLOSE destroys the window. It works here because the message is
  // sent from the owning thread, so the destruction runs on that thread too.
  EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  SetLastError(0);
  // A thread id of 0 signals failure here, whereas for the desktop in the next test it means that
  // no thread owns the window.
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowsWindow, TheDesktopBelongsToNoThreadAndCannotBeDestroyed) {
  HWND desktop = GetDesktopWindow();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(GetDesktopWindow(), desktop);
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_EQ(GetWindowThreadProcessId(desktop, nullptr), 0u);
  // Posting reports success even though no thread owns the desktop.
  EXPECT_TRUE(PostMessageA(desktop, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(desktop));
  EXPECT_TRUE(IsWindow(desktop));
}

}  // namespace
