// Helpers for the component's tests: pumping the owner thread's messages, counting events.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>
#include <windows.h>

namespace orvane_test {

// Processes the calling thread's messages until done() holds; false when the time runs out.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

// The internet layer's message text for a code.
inline std::string TableText(DWORD code) {
  char buffer[257] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleA("wininet.dll"), code, 0, buffer,
                 256, nullptr);
  return buffer;
}

// An event handler that counts its calls and remembers the thread of the last one.
struct TCountingHandler {
  std::atomic<int> calls = 0;
  std::atomic<DWORD> lastThread = 0;
  std::function<void(TObject*)> action;

  TNotifyEvent Event() {
    return TNotifyEvent([this](TObject* sender) {
      ++calls;
      lastThread = GetCurrentThreadId();
      if (action) action(sender);
    });
  }
};

}  // namespace orvane_test
