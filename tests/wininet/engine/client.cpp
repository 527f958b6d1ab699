/*
 * Runs HTTP requests through WinINet so that synchronous and asynchronous sessions look the same
 * to a test. RecordingCallback passes each notification to the Recorder whose address is the
 * handle's context, and the Recorder stores it under a mutex and wakes the waiters. Client starts
 * a send or read and, when an asynchronous one is pending, waits for the next completion in the
 * Recorder. Run chains connecting, sending, querying, reading and closing, and gathers the result
 * in an Outcome.
 */
#include "client.h"

#include <gtest/gtest.h>

namespace engine_test {

const char* ModeName(Mode mode) {
  return mode == Mode::kSync ? "Sync" : "Async";
}

Recorder::~Recorder() {
  std::unique_lock lock(mutex_);
  // Without any notification there is no sign that the handle was in use, so there is nothing to
  // wait for.
  if (statuses_.empty()) return;
  const bool closed = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
    return std::find(statuses_.begin(), statuses_.end(), INTERNET_STATUS_HANDLE_CLOSING) !=
           statuses_.end();
  });
  // A handle left open shows up as a test failure after 10 s and not as a hang.
  EXPECT_TRUE(closed) << "the handle was not closed";
}

void Recorder::Record(HINTERNET, DWORD status, const void* info, DWORD length) {
  std::lock_guard lock(mutex_);
  statuses_.push_back(status);
  threads_.push_back(std::this_thread::get_id());
  if (status == INTERNET_STATUS_REDIRECT && info != nullptr) {
    // Copied into a string of its own, so the text does not depend on info once the callback has
    // returned.
    redirects_.emplace_back(static_cast<const char*>(info));
  }
  // The length is checked before info is read as a result. A completion of another size is still
  // listed in statuses_ but does not count for WaitCompletions.
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && length == sizeof(INTERNET_ASYNC_RESULT)) {
    completions_.push_back(*static_cast<const INTERNET_ASYNC_RESULT*>(info));
  }
  changed_.notify_all();
}

bool Recorder::WaitCompletions(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return completions_.size() >= count; });
}

bool Recorder::WaitStatus(DWORD status, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
  });
}

INTERNET_ASYNC_RESULT Recorder::Completion(size_t index) {
  std::lock_guard lock(mutex_);
  // An index without a completion throws std::out_of_range, so callers wait with WaitCompletions
  // first.
  return completions_.at(index);
}

std::vector<DWORD> Recorder::Statuses() {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can go through it while further
  // notifications arrive.
  return statuses_;
}

std::vector<std::string> Recorder::Redirects() {
  std::lock_guard lock(mutex_);
  return redirects_;
}

std::vector<std::thread::id> Recorder::Threads() {
  std::lock_guard lock(mutex_);
  return threads_;
}

size_t Recorder::Count(DWORD status) {
  std::lock_guard lock(mutex_);
  return std::count(statuses_.begin(), statuses_.end(), status);
}

void RecordingCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length) {
  reinterpret_cast<Recorder*>(context)->Record(handle, status, info, length);
}

Client::Client(Mode mode, DWORD access, const char* proxy) : mode_(mode) {
  session_ = InternetOpenA("engine-test", access, proxy, nullptr,
                           mode == Mode::kAsync ? INTERNET_FLAG_ASYNC : 0);
  EXPECT_NE(session_, nullptr) << GetLastError();
  // Set on the session before any connection is opened, because handles inherit the callback from
  // their parent when they are created.
  InternetSetStatusCallback(session_, RecordingCallback);
}

Client::~Client() {
  InternetCloseHandle(session_);
}

// Takes completions strictly in order. With completions_seen_ at 0 it waits until one has arrived,
// takes index 0 and moves on to 1, so the next call waits for the second. A completion that came
// early is found at once, and a time-out leaves the counter as it was. The counter belongs to the
// client, so it fits only one recorder at a time.
DWORD Client::AwaitCompletion(Recorder& recorder) {
  if (!recorder.WaitCompletions(completions_seen_ + 1)) {
    ADD_FAILURE() << "no completion within the time-out";
    return ERROR_INTERNET_TIMEOUT;
  }
  const INTERNET_ASYNC_RESULT result = recorder.Completion(completions_seen_++);
  return result.dwResult != 0 ? 0 : result.dwError;
}

DWORD Client::Send(HINTERNET request, Recorder& recorder, const std::string& headers,
                   const std::string& body) {
  const BOOL sent = HttpSendRequestA(
      request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
      body.empty() ? nullptr : const_cast<char*>(body.data()), static_cast<DWORD>(body.size()));
  if (sent) return 0;
  const DWORD error = GetLastError();
  // Only ERROR_IO_PENDING in an asynchronous session means that the outcome is still to come; any
  // other error is final.
  if (mode_ == Mode::kSync || error != ERROR_IO_PENDING) return error;
  return AwaitCompletion(recorder);
}

DWORD Client::ReadAll(HINTERNET request, Recorder& recorder, std::string& body) {
  char buffer[16384];
  for (;;) {
    // An asynchronous read fills count and buffer later, so both are looked at only after its
    // completion. A 5000-byte body ends with one more successful read whose count is 0. What body
    // already holds is kept.
    DWORD count = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &count)) {
      const DWORD error = GetLastError();
      if (mode_ == Mode::kSync || error != ERROR_IO_PENDING) return error;
      if (const DWORD failure = AwaitCompletion(recorder)) return failure;
    }
    if (count == 0) return 0;
    body.append(buffer, count);
  }
}

Outcome Client::Run(const RequestArgs& args) {
  Outcome outcome;
  Recorder recorder;
  // Each run has a new recorder, so its completions are numbered from 0 again.
  completions_seen_ = 0;
  HINTERNET connection = InternetConnectA(
      session_, args.host.c_str(), static_cast<INTERNET_PORT>(args.port),
      args.user.empty() ? nullptr : args.user.c_str(),
      args.password.empty() ? nullptr : args.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
  EXPECT_NE(connection, nullptr) << GetLastError();
  if (!args.proxy_user.empty()) {
    InternetSetOptionA(connection, INTERNET_OPTION_PROXY_USERNAME,
                       const_cast<char*>(args.proxy_user.c_str()),
                       static_cast<DWORD>(args.proxy_user.size()));
    InternetSetOptionA(connection, INTERNET_OPTION_PROXY_PASSWORD,
                       const_cast<char*>(args.proxy_password.c_str()),
                       static_cast<DWORD>(args.proxy_password.size()));
  }
  if (args.receive_timeout_ms) {
    DWORD timeout = *args.receive_timeout_ms;
    InternetSetOptionA(connection, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  }
  HINTERNET request =
      HttpOpenRequestA(connection, args.method.c_str(), args.path.c_str(), nullptr, nullptr,
                       nullptr, args.flags, reinterpret_cast<DWORD_PTR>(&recorder));
  EXPECT_NE(request, nullptr) << GetLastError();
  outcome.error = Send(request, recorder, args.headers, args.body);
  // Fixed before the body is read, since error may be overwritten then: sent true with a nonzero
  // error means that the headers arrived but reading the body failed.
  outcome.sent = outcome.error == 0;
  if (outcome.sent) {
    outcome.status = StatusCode(request);
    outcome.raw_headers = RawHeaders(request);
    outcome.received_blocks = RawHeaders(request, HTTP_QUERY_RECEIVED_HEADER_BLOCKS);
    outcome.error = ReadAll(request, recorder, outcome.body);
  }
  DWORD length = sizeof outcome.failure_detail;
  // Queried only after a failure, and before the request is closed, as the query needs the open
  // handle.
  if (outcome.error != 0 &&
      !HttpQueryInfoA(request, HTTP_QUERY_FAILURE_DETAIL | HTTP_QUERY_FLAG_NUMBER,
                      &outcome.failure_detail, &length, nullptr)) {
    ADD_FAILURE() << "failure detail query failed: " << GetLastError();
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  // The closing is the last notification of the request, so waiting for it makes the lists copied
  // below complete.
  EXPECT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING));
  outcome.notifications = recorder.Statuses();
  outcome.redirects = recorder.Redirects();
  return outcome;
}

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                      nullptr)) {
    ADD_FAILURE() << "status query failed: " << GetLastError();
  }
  // A failed query fails the test and still returns, normally with the initial 0.
  return status;
}

std::string RawHeaders(HINTERNET request, DWORD query) {
  std::string text(8192, '\0');
  DWORD length = static_cast<DWORD>(text.size());
  if (!HttpQueryInfoA(request, query, text.data(), &length, nullptr)) {
    // When the buffer is too small, the call stores the size it needs in length, so the second
    // attempt uses exactly that. Headers needing 10,000 bytes fail with the first 8192 and fit on
    // the retry.
    text.resize(length);
    if (!HttpQueryInfoA(request, query, text.data(), &length, nullptr)) {
      ADD_FAILURE() << "header query failed: " << GetLastError();
      return {};
    }
  }
  // After success length is the text's length without the terminator, so this cuts off the unused
  // rest of the buffer.
  text.resize(length);
  return text;
}

}  // namespace engine_test
