// Threads: CreateThread, ResumeThread, thread ids and exit codes.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>

#include "handle_table.h"
#include "kernel_object.h"
#include "state.h"
#include "thread_context.h"

namespace orvane::windows {
namespace {

// Lives while the thread runs and while a handle refers to it. State guarded by StateMutex.
class ThreadObject final : public KernelObject {
 public:
  ThreadObject(DWORD id, bool suspended) : id_(id), suspendCount_(suspended ? 1 : 0) {}

  bool IsSignalled() const override { return ended_; }
  DWORD Id() const { return id_; }
  DWORD ExitCode() const { return ended_ ? exitCode_ : STILL_ACTIVE; }

  // Returns the suspend count before the call.
  DWORD Resume() {
    const DWORD previous = suspendCount_;
    if (suspendCount_ > 0 && --suspendCount_ == 0) resumed_.notify_all();
    return previous;
  }

  void WaitUntilResumed(StateLock& lock) {
    resumed_.wait(lock, [&] { return suspendCount_ == 0; });
  }

  void Finish(DWORD exitCode) {
    exitCode_ = exitCode;
    ended_ = true;
    WakeWaiters();
  }

 private:
  const DWORD id_;
  DWORD suspendCount_;
  std::condition_variable resumed_;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

void RunThread(std::shared_ptr<ThreadObject> self, std::shared_ptr<MessageQueue> queue,
               LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
  AdoptThreadIdentity(self->Id(), std::move(queue));
  {
    StateLock lock(StateMutex());
    self->WaitUntilResumed(lock);
  }
  const DWORD exitCode = routine(parameter);
  // The queue goes before the handle is signalled, so a waiter that sees the end also sees
  // this thread's windows gone and its senders released.
  EndCurrentThread();
  StateLock lock(StateMutex());
  self->Finish(exitCode);
}

}  // namespace
}  // namespace orvane::windows

using namespace orvane::windows;

namespace orvane::win {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*lpThreadAttributes*/, size_t /*dwStackSize*/,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress || (dwCreationFlags & ~CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = NextThreadId();
  auto thread = std::make_shared<ThreadObject>(id, (dwCreationFlags & CREATE_SUSPENDED) != 0);
  // Made now, so a message posted to the new thread's id before it runs is kept.
  auto queue = MakeRegisteredQueue(id);
  try {
    // Detached: the thread object, not a join, tells when it has ended.
    std::thread(RunThread, thread, queue, lpStartAddress, lpParameter).detach();
  } catch (const std::system_error&) {
    StateLock lock(StateMutex());
    queue->Close();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = id;
  return HandleTable::Instance().Insert(std::move(thread));
}

DWORD ResumeThread(HANDLE hThread) {
  auto thread = HandleTable::Instance().FindAs<ThreadObject>(hThread);
  if (!thread) return static_cast<DWORD>(-1);
  StateLock lock(StateMutex());
  return thread->Resume();
}

DWORD GetThreadId(HANDLE hThread) {
  auto thread = HandleTable::Instance().FindAs<ThreadObject>(hThread);
  return thread ? thread->Id() : 0;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto thread = HandleTable::Instance().FindAs<ThreadObject>(hThread);
  if (!thread) return FALSE;
  StateLock lock(StateMutex());
  *lpExitCode = thread->ExitCode();
  return TRUE;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  }
}

}  // namespace orvane::win
