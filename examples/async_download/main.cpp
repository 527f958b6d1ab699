// An asynchronous download to a file with progress, Ctrl-C and a 10 s deadline; every event runs
// on the main thread (the owner thread) in Application->Run(). Usage: async_download URL FILE
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include <uOrvane/response_file.h>
#include <uOrvane/uOrvane.h>
#include <vcl/application.h>

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::cerr << "usage: async_download URL FILE\n";
    return 2;
  }
  sigset_t stopSignals;  // taken by a thread of ours (sigwaitinfo), which may call anything
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before any thread: they inherit it
  TResponseFile file(argv[2]);          // declared first: it outlives the component that writes it
  TForm form(nullptr);                  // the thread that creates the form is the owner thread
  auto* http = new TOrvane(&form);      // SynchronizeEvents is on: events run on this thread
  http->SetResponseStream(&file);       // the body goes to the file as it comes, not to memory
  file.OnStart([&](TResponseFile& f) {  // at the first byte: no file for a 404
    if (!http->Success()) f.Discard();
  });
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
  http->SetURL(argv[1]);  // a URL it cannot take raises (caught below)
  std::atomic<bool> interrupted = false;
  std::thread stopper([&] {
    sigwaitinfo(&stopSignals, nullptr);
    interrupted = !Application->Terminated();  // not when the request has ended first
    Application->Terminate();                  // callable from any thread
  });
  http->Start(false);
  Application->Run();  // until a handler, or the stopper, calls Terminate
  pthread_kill(stopper.native_handle(), SIGINT);  // ends the stopper if it still waits
  stopper.join();
  if (interrupted) http->Stop();
  const bool ok = !interrupted && http->LastError() == 0 && http->Success();
  if (http->LastError() == 0) std::cerr << "\nstatus " << http->StatusCode();
  delete http;  // waits until the request's worker has let go of the file
  if (!file.Finish(ok)) std::cerr << "\nasync_download: " << file.Error();
  std::cerr << (interrupted ? ", stopped\n" : "\n");
  return interrupted ? 130 : ok && !file.Failed() ? 0 : 1;
} catch (const Exception& e) {  // the URL: the internet layer's texts end with a line break
  std::cerr << "async_download: " << e.Message() << (e.Message().ends_with('\n') ? "" : "\n");
  return 1;
}
