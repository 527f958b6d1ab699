// What a request's transfer hands to the threads that call the library: the final response, the
// body bytes, the end or the failure, and the request's notifications.
//
// The engine thread calls the On*/Notify* members; each carries the generation of the send it
// belongs to and is ignored once the request was sent again or closed. The API threads call the
// others. All notifications of the request are queued under the channel's lock, so a thread that
// waits in a synchronous call never misses one.
#pragma once

#include <orvane/change_wait.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "byte_ring.h"
#include "notifier.h"
#include "query_info.h"
#include "response.h"

namespace wininet {

// libcurl's receive buffer (CURLOPT_BUFFERSIZE) of a transfer while few run at once: much smaller
// ones make libcurl itself several times slower on loopback. The write callback still gets at most
// CURL_MAX_WRITE_SIZE (16 KiB) at once, which the body buffer always has room for.
inline constexpr size_t kReceiveBufferSize = 256 * 1024;
inline constexpr size_t kSmallestReceiveBuffer = 16 * 1024;  // libcurl's largest write
// About what one engine's receive buffers take at once: with many transfers running, each gets
// less (64 running keep the full size; 10,000 at once would take 2.5 GiB at it).
inline constexpr size_t kReceiveBudget = 64 * kReceiveBufferSize;

// The receive buffer of a transfer that starts while `running` others run on its engine.
inline size_t ReceiveBufferSizeFor(size_t running) {
  const size_t share = kReceiveBudget / (running + 1);
  return share >= kReceiveBufferSize       ? kReceiveBufferSize
         : share <= kSmallestReceiveBuffer ? kSmallestReceiveBuffer
                                           : share;
}

class ResponseChannel : public std::enable_shared_from_this<ResponseChannel> {
 public:
  explicit ResponseChannel(std::shared_ptr<Notifier> notifier);

  // --- API threads ---

  // Starts a new send: forgets the previous response and keeps the request's own headers (a
  // status line holding the request line) for queries with HTTP_QUERY_FLAG_REQUEST_HEADERS.
  // ERROR_INTERNET_INCORRECT_HANDLE_STATE while a send is still waiting for its response.
  DWORD BeginSend(uint64_t& generation, Response request_headers);
  // Synchronous: waits (delivering notifications) until the final response or a failure.
  // On ERROR_INTERNET_EXTENDED_ERROR, response_line holds the server's or proxy's status line.
  DWORD AwaitResponse(std::string& response_line);
  // Copies buffered body bytes. Synchronous: waits for bytes, the end or a failure. Asynchronous:
  // ERROR_IO_PENDING when nothing is buffered; the bytes and count are written later, before
  // the status-100 notification. So too when the read is made on the thread delivering this
  // request's notifications while more of them are queued: its completion is queued behind them,
  // so a reader inside a callback lets them come first, in the order they arose.
  // resume_generation is set when the paused transfer should go on.
  DWORD Read(void* buffer, DWORD size, DWORD* count, uint64_t& resume_generation);
  DWORD Query(DWORD info_level, void* buffer, DWORD* length, DWORD* index);
  // Ends the request: pending reads and sends end without notification, the closing
  // notification is queued last.
  void Close();
  // The handle-created notification, with the handle as INTERNET_ASYNC_RESULT::dwResult.
  void NotifyCreated(HINTERNET handle);

  // --- engine thread ---

  // kTakenAndFull: the bytes are buffered, and the next chunk might not fit: the transfer
  // should stop receiving until reads drain the buffer (OnResumed).
  enum class BodyVerdict { kTaken, kTakenAndFull, kPause, kDiscard };
  // The body buffer takes up to two of the transfer's receive buffers (`receive_buffer`).
  void OnFinalResponse(uint64_t generation, Response response,
                       size_t receive_buffer = kReceiveBufferSize);
  BodyVerdict OnBody(uint64_t generation, const char* data, size_t size);
  void OnBodyEnd(uint64_t generation);
  // A send's failure keeps the header blocks received before it
  // (HTTP_QUERY_RECEIVED_HEADER_BLOCKS).
  void OnFailure(uint64_t generation, DWORD error, std::string response_line,
                 DWORD detail = INTERNET_FAILURE_UNSPECIFIED, std::string received_blocks = {});
  // The paused transfer goes on: it may pause again.
  void OnResumed(uint64_t generation);
  bool IsCurrent(uint64_t generation);

  void NotifyStatus(uint64_t generation, DWORD status);
  void NotifyText(uint64_t generation, DWORD status, const std::string& text);
  void NotifyDword(uint64_t generation, DWORD status, DWORD value);

 private:
  enum class Phase { kIdle, kSending, kReceiving, kFailed };
  struct PendingRead {
    char* buffer = nullptr;
    DWORD size = 0;
    DWORD* count = nullptr;
    bool deferred = false;  // filled from the buffer just before its queued completion runs
  };

  bool Stale(uint64_t generation) const { return closed_ || generation != generation_; }
  // Waits on the lock until done() holds, delivering queued notifications (synchronous).
  void WaitDelivering(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  // Copies buffered bytes out, without the lock held during the copy.
  DWORD CopyBuffered(std::unique_lock<std::mutex>& lock, char* buffer, DWORD size, DWORD* count,
                     uint64_t& resume_generation);
  void CompletePendingRead(DWORD_PTR result, DWORD error);
  // Completes it successfully with `count` bytes in its buffer.
  void DeliverPendingRead(size_t count);
  // Fills a pending asynchronous read from the buffered bytes.
  void FillPendingRead();
  // Fills it straight from a write while nothing is buffered; answers how many bytes are left.
  size_t FillPendingReadFrom(const char* data, size_t size);
  // Queues the completion of a read of buffered bytes behind the notifications queued before it.
  DWORD DeferRead(char* buffer, DWORD size, DWORD* count);
  void FillDeferredRead(uint64_t generation);
  bool Waiting() const { return pending_.buffer != nullptr && !pending_.deferred; }
  void EnsureRingFor(size_t size);
  // The most the next write may bring: libcurl's largest, or the announced bytes still to come
  // (none once they are all in).
  size_t NextWriteAtMost() const;
  void ReleaseDrainedRing();
  // HTTP_QUERY_FAILURE_DETAIL, under mutex_.
  DWORD QueryFailureDetail(DWORD info_level, void* buffer, DWORD* length) const;
  void Wake() { changed_.NotifyAll(); }

  const std::shared_ptr<Notifier> notifier_;
  std::mutex mutex_;
  // Every change of what a wait waits for calls Wake under mutex_; waits have no time-out.
  orvane::windows::ChangeWait changed_;

  uint64_t generation_ = 0;
  Phase phase_ = Phase::kIdle;
  bool closed_ = false;
  DWORD error_ = 0;                         // the send's failure (kFailed)
  std::string failure_line_;                // with ERROR_INTERNET_EXTENDED_ERROR
  DWORD failure_detail_ = 0;                // INTERNET_FAILURE_*: why the send or body failed
  Response response_;                       // the final response (kReceiving)
  size_t body_capacity_ = 0;                // the most body_ may hold, from the final response
  std::optional<uint64_t> body_announced_;  // its Content-Length, unless chunked
  uint64_t body_received_ = 0;              // body bytes taken so far
  Response request_headers_;                // what the latest send sends
  std::shared_ptr<ByteRing> body_;          // from BodyRings() at a send's first body bytes; given
                                    // back when drained at the end, at the next send or close
  bool body_end_ = false;
  DWORD body_error_ = 0;  // a failure after the final response
  bool paused_ = false;   // the transfer waits until reads drain the body
  bool resume_posted_ = false;
  PendingRead pending_;   // an asynchronous read waiting for bytes
  bool reading_ = false;  // a read copies bytes out of body_ without the lock
};

}  // namespace wininet
