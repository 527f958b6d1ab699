#include "response_channel.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "last_response.h"
#include "response_framing.h"
#include "ring_pool.h"

namespace wininet {
namespace {

// The body buffer holds up to two receive buffers (512 KiB at the full size; with 1 MiB, 200
// transfers at once took a fifth longer and 80 MiB more, and one large body was no faster), or
// just the body when it announces a smaller length (10,000 bodies of 4 KiB waiting for their
// reads took 32 KiB each before, 172 MiB at once). The transfer stops receiving when the largest
// write libcurl makes might not fit (no more than the announced bytes still to come), and goes
// on when reads have drained the buffer to a quarter. Every size below holds at least one such
// write, so an empty buffer always takes it; a body longer than it announced pauses the transfer
// (libcurl keeps the write) until reads make room.
constexpr size_t kLargestWrite = CURL_MAX_WRITE_SIZE;

// The body's length as the response announces it; none when it is chunked (libcurl then frames
// it by its chunks and ignores the length).
std::optional<uint64_t> AnnouncedLength(const Response& response) {
  if (response.Header("Transfer-Encoding")) return std::nullopt;
  const std::optional<std::string_view> value = response.Header("Content-Length");
  return value ? ParseContentLength(*value) : std::nullopt;
}

size_t BodyCapacityFor(std::optional<uint64_t> length, size_t receive_buffer) {
  const size_t capacity = 2 * std::max(receive_buffer, kLargestWrite);
  if (!length || *length >= capacity) return capacity;
  return std::max<size_t>(static_cast<size_t>(*length), 1);
}

}  // namespace

ResponseChannel::ResponseChannel(std::shared_ptr<Notifier> notifier)
    : notifier_(std::move(notifier)) {
  // Called under mutex_ (every push of a request happens under it), so a waiter cannot miss it.
  if (!notifier_->Async()) notifier_->SetWakeHook([this] { Wake(); });
}

void ResponseChannel::WaitDelivering(std::unique_lock<std::mutex>& lock,
                                     const std::function<bool()>& done) {
  for (;;) {
    if (notifier_->HasPending()) {
      lock.unlock();
      notifier_->DeliverPending();
      lock.lock();
      continue;
    }
    if (done()) return;
    changed_.AwaitNotification(lock);
  }
}

DWORD ResponseChannel::BeginSend(uint64_t& generation, Response request_headers) {
  std::lock_guard lock(mutex_);
  if (closed_) return ERROR_INVALID_HANDLE;
  if (phase_ == Phase::kSending || pending_.buffer != nullptr) {
    return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  }
  generation = ++generation_;
  phase_ = Phase::kSending;
  request_headers_ = std::move(request_headers);
  error_ = 0;
  failure_line_.clear();
  failure_detail_ = INTERNET_FAILURE_UNSPECIFIED;
  response_ = Response{};
  body_.reset();
  body_end_ = false;
  body_error_ = 0;
  paused_ = false;
  resume_posted_ = false;
  return ERROR_SUCCESS;
}

// The generation is remembered because a delivered callback or another thread may close or resend
// the request; this wait then ends as cancelled.
DWORD ResponseChannel::AwaitResponse(std::string& response_line) {
  std::unique_lock lock(mutex_);
  const uint64_t generation = generation_;
  WaitDelivering(lock, [&] { return Stale(generation) || phase_ != Phase::kSending; });
  if (Stale(generation)) return ERROR_INTERNET_OPERATION_CANCELLED;
  if (phase_ == Phase::kFailed) {
    response_line = failure_line_;
    return error_;
  }
  return ERROR_SUCCESS;
}

DWORD ResponseChannel::CopyBuffered(std::unique_lock<std::mutex>& lock, char* buffer, DWORD size,
                                    DWORD* count, uint64_t& resume_generation) {
  const std::shared_ptr<ByteRing> ring = body_;
  const size_t taken = std::min<size_t>(size, ring->Size());
  const ByteRing::Space bytes = ring->Peek(taken);
  reading_ = true;
  lock.unlock();
  CopyOut(bytes, buffer, taken);
  lock.lock();
  reading_ = false;
  ring->Consume(taken);
  *count = static_cast<DWORD>(taken);
  ReleaseDrainedRing();
  if (paused_ && !resume_posted_ && ring == body_ && ring->Size() <= ring->Capacity() / 4) {
    resume_posted_ = true;
    resume_generation = generation_;
  }
  return ERROR_SUCCESS;
}

DWORD ResponseChannel::Read(void* buffer, DWORD size, DWORD* count, uint64_t& resume_generation) {
  auto* out = static_cast<char*>(buffer);
  std::unique_lock lock(mutex_);
  if (closed_) return ERROR_INVALID_HANDLE;
  if (phase_ == Phase::kFailed) return error_;
  if (phase_ != Phase::kReceiving || pending_.buffer != nullptr || reading_) {
    return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  }
  if (size == 0) return ERROR_SUCCESS;
  if (!notifier_->Async()) {
    const uint64_t generation = generation_;
    WaitDelivering(lock, [&] {
      return Stale(generation) || (body_ && !body_->Empty()) || body_end_ || body_error_ != 0;
    });
    if (Stale(generation)) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (reading_) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  }
  if (body_ && !body_->Empty()) {
    if (notifier_->Async() && notifier_->QueuedBehindCaller()) return DeferRead(out, size, count);
    return CopyBuffered(lock, out, size, count, resume_generation);
  }
  if (body_error_ != 0) return body_error_;
  if (body_end_) return ERROR_SUCCESS;
  pending_ = PendingRead{out, size, count};
  return ERROR_IO_PENDING;
}

DWORD ResponseChannel::Query(DWORD info_level, void* buffer, DWORD* length, DWORD* index) {
  std::lock_guard lock(mutex_);
  if (closed_) return ERROR_INVALID_HANDLE;
  if ((info_level & ~HTTP_QUERY_FLAG_NUMBER) == HTTP_QUERY_FAILURE_DETAIL) {
    return QueryFailureDetail(info_level, buffer, length);
  }
  if (phase_ == Phase::kFailed && info_level == HTTP_QUERY_RECEIVED_HEADER_BLOCKS) {
    return QueryResponseInfo(response_, info_level, buffer, length, index);
  }
  const bool of_request = (info_level & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  const Response& headers = of_request ? request_headers_ : response_;
  if (!headers.complete) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  return QueryResponseInfo(headers, info_level & ~HTTP_QUERY_FLAG_REQUEST_HEADERS, buffer, length,
                           index);
}

DWORD ResponseChannel::QueryFailureDetail(DWORD info_level, void* buffer, DWORD* length) const {
  if ((info_level & HTTP_QUERY_FLAG_NUMBER) == 0) return ERROR_HTTP_INVALID_QUERY_REQUEST;
  if (phase_ != Phase::kFailed && body_error_ == 0) return ERROR_HTTP_HEADER_NOT_FOUND;
  if (buffer == nullptr || *length < sizeof(DWORD)) {
    *length = sizeof(DWORD);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, &failure_detail_, sizeof(DWORD));
  *length = sizeof(DWORD);
  return ERROR_SUCCESS;
}

void ResponseChannel::Close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  pending_ = PendingRead{};
  body_.reset();
  notifier_->PushClosing();
  closed_ = true;
  Wake();
}

void ResponseChannel::NotifyCreated(HINTERNET handle) {
  std::lock_guard lock(mutex_);
  notifier_->PushResult(INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
}

DWORD ResponseChannel::DeferRead(char* buffer, DWORD size, DWORD* count) {
  pending_ = PendingRead{buffer, size, count, true};
  notifier_->PushResult(INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0,
                        [channel = weak_from_this(), generation = generation_] {
                          if (const auto alive = channel.lock())
                            alive->FillDeferredRead(generation);
                        });
  return ERROR_IO_PENDING;
}

// Nothing else drains the buffer while the read is pending, so its bytes are still there; a
// close or a new send meanwhile leaves the read unfilled.
void ResponseChannel::FillDeferredRead(uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (Stale(generation) || !pending_.deferred) return;
  *pending_.count = static_cast<DWORD>(body_->Read(pending_.buffer, pending_.size));
  pending_ = PendingRead{};
  ReleaseDrainedRing();
}

// Once the body has ended and its last bytes are read, its ring goes back to the pool at once,
// not at the next send or the close: a request that waits after its body (for its completion's
// handler, say) holds none. A reader still copying out of it holds its own share.
void ResponseChannel::ReleaseDrainedRing() {
  if (body_end_ && body_ && body_->Empty()) body_.reset();
}

void ResponseChannel::CompletePendingRead(DWORD_PTR result, DWORD error) {
  pending_ = PendingRead{};
  notifier_->PushResult(INTERNET_STATUS_REQUEST_COMPLETE, result, error);
}

void ResponseChannel::DeliverPendingRead(size_t count) {
  *pending_.count = static_cast<DWORD>(count);
  CompletePendingRead(TRUE, 0);
}

void ResponseChannel::OnFinalResponse(uint64_t generation, Response response,
                                      size_t receive_buffer) {
  std::lock_guard lock(mutex_);
  if (Stale(generation) || phase_ != Phase::kSending) return;
  response_ = std::move(response);
  body_announced_ = AnnouncedLength(response_);
  body_received_ = 0;
  body_capacity_ = BodyCapacityFor(body_announced_, receive_buffer);
  phase_ = Phase::kReceiving;
  if (notifier_->Async()) notifier_->PushResult(INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
  Wake();
}

ResponseChannel::BodyVerdict ResponseChannel::OnBody(uint64_t generation, const char* data,
                                                     size_t size) {
  std::shared_ptr<ByteRing> ring;
  ByteRing::Space space{};
  {
    std::lock_guard lock(mutex_);
    if (Stale(generation)) return BodyVerdict::kDiscard;
    if (Waiting() && (!body_ || body_->Empty())) {
      body_received_ += size;
      const size_t rest = FillPendingReadFrom(data, size);
      if (rest == 0) return BodyVerdict::kTaken;
      data += size - rest;
      size = rest;
      EnsureRingFor(size);
    } else {
      EnsureRingFor(size);
      if (body_->Free() < size) {
        paused_ = true;
        return BodyVerdict::kPause;
      }
      body_received_ += size;
      notifier_->PushReceived(static_cast<DWORD>(size));
    }
    ring = body_;
    space = ring->Reserve(size);
  }
  // The copy runs outside the lock, so readers are not held up by it.
  CopyInto(space, data, size);
  std::lock_guard lock(mutex_);
  if (Stale(generation) || body_ != ring) return BodyVerdict::kDiscard;
  ring->Commit(size);
  if (Waiting()) FillPendingRead();
  Wake();
  if (ring->Free() >= NextWriteAtMost()) return BodyVerdict::kTaken;
  paused_ = true;
  return BodyVerdict::kTakenAndFull;
}

// The ring is taken when bytes first go into it (a body that waiting reads take whole needs
// none). An empty ring too small for the write (a body longer than it announced) is exchanged for
// one that holds it, so that an empty ring always takes a write.
void ResponseChannel::EnsureRingFor(size_t size) {
  if (body_ && (body_->Capacity() >= size || !body_->Empty())) return;
  body_ = BodyRings().Take(std::max(body_capacity_, size));
}

size_t ResponseChannel::NextWriteAtMost() const {
  if (!body_announced_) return kLargestWrite;
  if (body_received_ >= *body_announced_) return 0;  // the whole body is in
  return static_cast<size_t>(std::min<uint64_t>(kLargestWrite, *body_announced_ - body_received_));
}

void ResponseChannel::FillPendingRead() {
  DeliverPendingRead(body_->Read(pending_.buffer, pending_.size));
}

// A read waits and nothing is buffered: the bytes go straight into the reader's buffer, without a
// copy through the ring (under the lock, at most one read's size). Answers how many are left for
// the ring.
size_t ResponseChannel::FillPendingReadFrom(const char* data, size_t size) {
  notifier_->PushReceived(static_cast<DWORD>(size));
  const size_t taken = std::min<size_t>(size, pending_.size);
  std::memcpy(pending_.buffer, data, taken);
  DeliverPendingRead(taken);
  Wake();
  return size - taken;
}

void ResponseChannel::OnBodyEnd(uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (Stale(generation)) return;
  body_end_ = true;
  // A drained ring goes back to the pool now (a deferred read's ring is never drained before its
  // completion fills it).
  ReleaseDrainedRing();
  if (Waiting()) DeliverPendingRead(0);
  Wake();
}

void ResponseChannel::OnFailure(uint64_t generation, DWORD error, std::string response_line,
                                DWORD detail, std::string received_blocks) {
  std::lock_guard lock(mutex_);
  if (Stale(generation)) return;
  if (phase_ == Phase::kSending || (phase_ == Phase::kReceiving && !body_end_)) {
    failure_detail_ = detail;
  }
  if (phase_ == Phase::kSending) {
    phase_ = Phase::kFailed;
    error_ = error;
    response_.received_blocks = std::move(received_blocks);
    failure_line_ = response_line;
    if (notifier_->Async()) {
      std::function<void()> record;
      if (error == ERROR_INTERNET_EXTENDED_ERROR) {
        record = [line = std::move(response_line)] { SetLastResponseLine(line); };
      }
      notifier_->PushResult(INTERNET_STATUS_REQUEST_COMPLETE, FALSE, error, std::move(record));
    }
  } else if (phase_ == Phase::kReceiving && !body_end_) {
    body_error_ = error;
    if (Waiting()) CompletePendingRead(FALSE, error);
  }
  Wake();
}

// Both flags are cleared together, so the next pause can ask for a resume of its own.
void ResponseChannel::OnResumed(uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (Stale(generation)) return;
  paused_ = false;
  resume_posted_ = false;
}

bool ResponseChannel::IsCurrent(uint64_t generation) {
  std::lock_guard lock(mutex_);
  return !Stale(generation);
}

void ResponseChannel::NotifyStatus(uint64_t generation, DWORD status) {
  std::lock_guard lock(mutex_);
  if (!Stale(generation)) notifier_->PushStatus(status);
}

void ResponseChannel::NotifyText(uint64_t generation, DWORD status, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!Stale(generation)) notifier_->PushText(status, text);
}

void ResponseChannel::NotifyDword(uint64_t generation, DWORD status, DWORD value) {
  std::lock_guard lock(mutex_);
  if (!Stale(generation)) notifier_->PushDword(status, value);
}

}  // namespace wininet
