// Events: manual and auto reset.
#include <windows.h>

#include <memory>

#include "handle_table.h"
#include "kernel_object.h"
#include "state.h"

namespace orvane::windows {
namespace {

// State guarded by StateMutex.
class EventObject final : public KernelObject {
 public:
  // The two flags are separate: manualReset_ is fixed for life, while set_ changes under
  // StateMutex.
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), set_(signalled) {}

  bool IsSignalled() const override { return set_; }
  void Acquire() override {
    // An auto-reset event lets one wait through and clears itself; a manual-reset one stays set
    // until Reset. set_ is a flag, not a count, so two Sets before a wait still let only one
    // through.
    if (!manualReset_) set_ = false;
  }

  void Set() {
    set_ = true;
    WakeWaiters();
  }
  void Reset() { set_ = false; }

 private:
  const bool manualReset_;
  bool set_;
};

}  // namespace
}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES /*lpEventAttributes*/, BOOL bManualReset,
                    BOOL bInitialState, LPCSTR lpName) {
  if (lpName) {
    // Named events would be shared between processes; nothing here needs them.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // BOOL is an int, so a value of 2 counts as true just as 1 does.
  return HandleTable::Instance().Insert(
      std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL SetEvent(HANDLE hEvent) {
  // FindAs also refuses a handle to another kind of object, such as a thread, and has set the last
  // error by then.
  auto event = HandleTable::Instance().FindAs<EventObject>(hEvent);
  if (!event) return FALSE;
  StateLock lock(StateMutex());
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto event = HandleTable::Instance().FindAs<EventObject>(hEvent);
  if (!event) return FALSE;
  StateLock lock(StateMutex());
  event->Reset();
  return TRUE;
}

}  // namespace orvane::win
