// Running window procedures for messages, direct and sent from other threads.
#pragma once

#include <windows.h>

#include "message_queue.h"
#include "state.h"

namespace orvane::windows {

// Calls the procedure with InSendMessage telling whether it handles another thread's send.
LRESULT CallProcedure(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                      bool forAnotherThread);

// Runs the oldest message sent to the calling thread, whose queue this is, if there is one; the
// lock is let go while the procedure runs. Returns whether one ran.
bool ProcessOneSentMessage(StateLock& lock, MessageQueue& queue);

}  // namespace orvane::windows
