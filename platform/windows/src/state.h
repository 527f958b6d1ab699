// The lock behind the waitable state of the layer.
#pragma once

#include <mutex>

namespace orvane::windows {

// Guards every message queue, the window table, the thread registry and the signal state of every
// kernel object, so that one wait can test events, threads and a queue together. It is held only
// for bookkeeping, never while a window procedure or a thread routine runs.
std::mutex& StateMutex();

using StateLock = std::unique_lock<std::mutex>;

}  // namespace orvane::windows
