// TApplication: the message loop of the program's main thread, over the calling thread's message
// queue.
//
// The global Application (a pointer, valid from before main until after it) is the object every
// part of the program uses. ProcessMessages, HandleMessage and Run work on the queue of the
// thread that calls them, normally the main thread.
#pragma once

#include <atomic>

#include "vcl/component.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);

  // Dispatches every message waiting in the queue (sent ones included), then returns. A WM_QUIT
  // ends the loop and sets Terminated.
  void ProcessMessages();
  // Waits for one message and dispatches it; a WM_QUIT sets Terminated instead.
  void HandleMessage();
  // Dispatches messages until Terminate() is called or a WM_QUIT arrives.
  void Run();
  // Asks Run to return; callable from any thread (a Run blocked waiting is woken up).
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

 private:
  bool DispatchOne(bool wait);

  std::atomic<bool> FTerminated{false};
  std::atomic<unsigned> FRunThreadId{0};  // the thread inside Run, 0 when none
};

extern TApplication* Application;

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
