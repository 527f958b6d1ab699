// An asynchronous download to a file: Start returns at once and the main thread, the owner
// thread, runs the message loop in which every event runs. The progress shows as the body comes;
// Ctrl-C (or SIGTERM) stops the download; the whole request has 10 seconds.
// Usage: async_download URL FILE
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include <uOrvane/response_file.h>
#include <uOrvane/uOrvane.h>
#include <vcl/application.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: async_download URL FILE\n";
    return 2;
  }
  sigset_t stopSignals;  // taken by a thread of ours (sigwait), which may call anything
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before any thread: they inherit it
  TResponseFile file(argv[2]);      // declared first: it outlives the component that writes it
  TForm form(nullptr);              // the thread that creates the form is the owner thread
  auto* http = new TOrvane(&form);  // SynchronizeEvents is on: events run on this thread
  http->SetResponseStream(&file);   // the body goes to the file as it comes, not to memory
  http->SetTimeout(10000);          // connecting, sending, waiting and reading: 10 s in all
  http->SetRaiseExceptions(false);  // failures come as OnError
  http->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    std::cerr << "\r" << http->BodySize() << " bytes of " << http->ResponseHeader("Content-Length");
  }));
  http->SetOnRequestComplete(TNotifyEvent([](TObject*) { Application->Terminate(); }));
  http->SetOnError(TNotifyEvent([&](TObject*) {
    std::cerr << "\nasync_download: " << http->FormatMessage(http->LastError());  // ends a line
    Application->Terminate();
  }));
  std::atomic<bool> interrupted = false;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    interrupted = true;
    Application->Terminate();  // callable from any thread
  });
  http->SetURL(argv[1]);  // a URL it cannot take raises
  http->Start(false);
  Application->Run();  // until a handler, or the stopper, calls Terminate
  const bool stopped = interrupted;
  pthread_kill(stopper.native_handle(), SIGTERM);  // ends the stopper if it still waits
  stopper.join();
  if (stopped) http->Stop();
  const bool ok = !stopped && http->LastError() == 0 && http->Success();
  if (!stopped && http->LastError() == 0 && !ok) std::cerr << "\nstatus " << http->StatusCode();
  delete http;  // waits until the request's worker has let go of the file
  if (!file.Finish(ok)) std::cerr << "\nasync_download: " << file.Error();
  std::cerr << (stopped ? "\nstopped\n" : "\n");
  return stopped ? 130 : ok && !file.Failed() ? 0 : 1;
}
