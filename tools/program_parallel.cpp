// Transfers side by side (-Z): each request asynchronous, all of them on the owner thread's
// message loop at once.
#include "program.h"

bool TProgram::Begin() {
  try {
    Prepare();
    c_ = new TOrvane(&form_);
    Configure();
    Listen();
    stopper_.emplace([this] { StopRequest(); }, start_, std::chrono::duration<double>(o_.maxTime));
    // A request that fails at once has ended: End concludes it.
    if (!c_->Start(false)) EndLoop();
    return true;
  } catch (const TEarlyExit& e) {
    Report(e.status, e.message);
    earlyStatus_ = e.status;
    EndLoop();
    return false;
  }
}

int TProgram::End() {
  if (earlyStatus_) return *earlyStatus_;
  try {
    if (stopped_) AwaitStoppedRequest();
    return Conclude();
  } catch (const TEarlyExit& e) {
    Report(e.status, e.message);
    return e.status;
  }
}

void TProgram::Interrupt() {
  if (c_ && !loopEnded_) StopRequest();
}
