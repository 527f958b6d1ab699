// Identity and message queue of the calling thread, and the registry of live threads' queues.
#pragma once

#include <windows.h>

#include <memory>

#include "message_queue.h"

namespace orvane::windows {

DWORD NextThreadId();

// Makes a queue for thread id and registers it so PostThreadMessageA finds it.
std::shared_ptr<MessageQueue> MakeRegisteredQueue(DWORD threadId);

// The calling thread's queue, made on first use. Must not be called with StateMutex held.
const std::shared_ptr<MessageQueue>& CurrentQueue();

// The queue of a live thread, or nullptr. Caller holds StateMutex.
std::shared_ptr<MessageQueue> FindThreadQueue(DWORD threadId);

// A thread made by CreateThread takes the id and queue its creator made for it.
void AdoptThreadIdentity(DWORD threadId, std::shared_ptr<MessageQueue> queue);

// The calling thread is ending: its windows are gone, its queue closed (waiting senders get 0).
// Runs again harmlessly from the thread's exit.
void EndCurrentThread();

// Whether the procedure running on this thread is handling another thread's send.
bool& InSendFlag();

}  // namespace orvane::windows
