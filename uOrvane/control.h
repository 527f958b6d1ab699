// State shared between a TOrvane and the threads that work for it. It is held by shared pointer,
// so a thread still inside a delivery when its instance is destroyed can learn that the instance
// is gone without touching it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <windows.h>
#include <wininet.h>

// The body is read in chunks of this size.
inline constexpr DWORD ReadChunkSize = 16384;

struct TOrvaneControl {
  // The instance's registration among the live ones (live_instances.h).
  uint64_t Serial = 0;

  // Set when the instance was destroyed while a thread was blocked in one of its deliveries; that
  // thread unwinds (TInstanceGone) without touching the instance.
  std::atomic<bool> Gone = false;

  // Deliveries through the relay window, one at a time among threads other than the owner.
  std::mutex DeliveryLock;
  std::condition_variable DeliveryFree;
  std::atomic<bool> DeliveryBusy = false;  // a thread is inside a delivery
  DWORD DeliveringThread = 0;              // that thread
  std::atomic<bool> Destroying = false;    // waiting threads give up their delivery

  // Held while a send or an asynchronous read and its check run: the completion of that call
  // waits for the check, so the ERROR_IO_PENDING it records never overwrites the completion's
  // result.
  std::mutex CallLock;

  // The hand-off between completions of the library and the worker thread.
  std::mutex WorkerLock;
  std::condition_variable WorkerWake;
  bool WorkerActive = false;        // a worker runs, or is about to run, RequestComplete
  bool ReadPending = false;         // the worker waits for the completion of a read
  HINTERNET ReadRequest = nullptr;  // ... of this request handle
  bool ReadCompleted = false;       // that completion has arrived
  bool ReadFailed = false;          // ... with a failure
  // Where reads put their bytes and count. The library may write into them until the request
  // handle is closed, which can be after the reading code has returned (a read outstanding when
  // a stop, a cleanup from a handler or a failure ended it): they live as long as this block.
  std::array<char, ReadChunkSize + 1> ReadBuffer{};
  DWORD ReadCount = 0;
  bool RestartPending = false;  // a send completed while the worker was still ending
  bool SendPending = false;     // an asynchronous send waits for its completion

  // Marks the start of destruction: threads waiting for a delivery or a read stop waiting.
  void BeginDestruction() {
    {
      std::lock_guard lock(DeliveryLock);
      Destroying = true;
    }
    DeliveryFree.notify_all();
    { std::lock_guard lock(WorkerLock); }
    WorkerWake.notify_all();
  }
};

// The read for which the worker waits: set up before the read is issued, so that a completion
// that arrives before the wait still counts.
class TPendingRead {
 public:
  TPendingRead(TOrvaneControl& control, HINTERNET request) : control_(control) {
    std::lock_guard lock(control_.WorkerLock);
    control_.ReadPending = true;
    control_.ReadRequest = request;
    control_.ReadCompleted = false;
    control_.ReadFailed = false;
  }
  ~TPendingRead() {
    std::lock_guard lock(control_.WorkerLock);
    control_.ReadPending = false;
    control_.ReadRequest = nullptr;
  }
  TPendingRead(const TPendingRead&) = delete;
  TPendingRead& operator=(const TPendingRead&) = delete;

  // Waits for the completion, a stop, the end of the request (its handle cleaned up) or the
  // destruction; true when the read delivered its data. While another thread delivers an event
  // of the instance, whose handler may end the request or start the next, the worker stays here.
  bool Wait(const std::atomic<bool>& stopping, const std::atomic<HINTERNET>& current) {
    std::unique_lock lock(control_.WorkerLock);
    control_.WorkerWake.wait(lock, [&] {
      if (control_.Destroying || control_.Gone) return true;
      if (control_.DeliveryBusy) return false;
      return control_.ReadCompleted || stopping || current != control_.ReadRequest;
    });
    return control_.ReadCompleted && !control_.ReadFailed;
  }

 private:
  TOrvaneControl& control_;
};

// Thrown on a thread that returns from a delivery after its instance was destroyed.
struct TInstanceGone {};

// Runs the body of a public method: when one of the component's handlers destroys it meanwhile,
// the method returns quietly instead of touching it.
template <class Body>
void UnlessGone(Body&& body) {
  try {
    body();
  } catch (const TInstanceGone&) {
  }
}

// Runs `body`, then `after` whether or not the body raised (what it raised goes on afterwards),
// unless a handler destroyed the component meanwhile.
template <class Body, class After>
void ThenEvenIfRaised(Body&& body, After&& after) {
  try {
    body();
  } catch (const TInstanceGone&) {
    throw;
  } catch (...) {
    after();
    throw;
  }
  after();
}
