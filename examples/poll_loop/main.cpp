// The owner thread driven by the application's own poll loop: the thread's message queue has a
// file descriptor that is readable while messages wait; the loop polls it beside its own
// descriptors (here a timer of the application's) and dispatches the messages when it is readable.
// Usage: poll_loop URL
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>

#include <uOrvane/uOrvane.h>

namespace {

// Dispatches every waiting message; sent messages (the component's deliveries) run inside
// PeekMessageA.
void DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: poll_loop URL\n";
    return 2;
  }
  TForm form(nullptr);
  auto* http = new TOrvane(&form);
  http->SetRaiseExceptions(false);
  // A URL setter raises for a URL it cannot take, whatever RaiseExceptions says.
  http->SetURL(argv[1]);

  bool finished = false;
  int chunks = 0;
  http->SetOnDataAvailable(TNotifyEvent([&](TObject*) { ++chunks; }));
  http->SetOnRequestComplete(TNotifyEvent([&](TObject*) { finished = true; }));
  http->SetOnError(TNotifyEvent([&](TObject*) {
    std::cerr << "poll_loop: error " << http->LastError() << ": "
              << http->FormatMessage(http->LastError());
    finished = true;
  }));

  const int queue = GetQueueFileDescriptor();
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec every10ms{{0, 10'000'000}, {0, 10'000'000}};
  if (queue < 0 || timer < 0 || timerfd_settime(timer, 0, &every10ms, nullptr) != 0) {
    std::cerr << "poll_loop: no descriptors\n";
    return 1;
  }

  if (!http->Start(false)) return 1;
  int ticks = 0;
  while (!finished) {
    pollfd watched[] = {{queue, POLLIN, 0}, {timer, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) return 1;
    if (watched[0].revents & POLLIN) DispatchWaitingMessages();
    if (watched[1].revents & POLLIN) {
      uint64_t expirations = 0;
      if (read(timer, &expirations, sizeof expirations) > 0) ++ticks;  // the application's work
    }
  }
  close(timer);
  std::cerr << "status " << http->StatusCode() << ", " << http->BodySize() << " bytes in " << chunks
            << " chunks, " << ticks << " timer ticks meanwhile\n";
  return http->LastError() == 0 && http->Success() ? 0 : 1;
}
