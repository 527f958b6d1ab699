// The cost of one blocking hand-off from another thread to a window's owner thread, the one the
// component needs for every 16 KiB chunk of an asynchronous request with SynchronizeEvents on:
// 65,536 SendMessageA calls (a gibibyte's chunks) to an owner thread in its message loop.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kSends = 65536;
constexpr UINT kQuit = WM_USER + 1;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kQuit) PostQuitMessage(0);
  return message == WM_USER ? 1 : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSA type{};
  type.lpfnWndProc = Procedure;
  type.lpszClassName = "SendBench";
  RegisterClassA(&type);
  HWND window =
      CreateWindowExA(0, "SendBench", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  double seconds = 0;
  std::thread sender([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSends; ++i) SendMessageA(window, WM_USER, 0, 0);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PostMessageA(window, kQuit, 0, 0);
  });
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  sender.join();
  std::printf("%d sends to the owner thread: %.3f s, %.2f us each\n", kSends, seconds,
              seconds / kSends * 1e6);
  return 0;
}
