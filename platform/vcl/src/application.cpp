#include "vcl/application.h"

#include <windows.h>

#include "vcl/exception.h"

namespace {

TApplication theApplication(nullptr);

}  // namespace

namespace orvane::vcl {

TApplication* Application = &theApplication;

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

void TApplication::ProcessMessages() {
  while (DispatchOne(false)) {
  }
}

void TApplication::HandleMessage() {
  DispatchOne(true);
}

void TApplication::Run() {
  // The queue must exist before the id is published: a Terminate from another thread posts to it.
  MSG peeked{};
  PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE);
  FRunThreadId.store(GetCurrentThreadId());
  while (!Terminated()) DispatchOne(true);
  FRunThreadId.store(0);
}

void TApplication::Terminate() {
  FTerminated.store(true);
  // Wakes a Run that waits in GetMessageA on its thread.
  if (const DWORD runThread = FRunThreadId.load()) PostThreadMessageA(runThread, WM_NULL, 0, 0);
}

// Dispatches one message, waiting for it when asked; false when none was dispatched.
bool TApplication::DispatchOne(bool wait) {
  MSG msg{};
  if (wait) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got < 0) throw Exception("GetMessageA failed with error %u", {GetLastError()});
    if (got == 0) {  // WM_QUIT
      FTerminated.store(true);
      return false;
    }
  } else {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
      FTerminated.store(true);
      return false;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

}  // namespace orvane::vcl
