// Test helper: runs one request through the layer in a synchronous or an asynchronous session
// with the same steps, and records the request's notifications.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <wininet.h>

namespace engine_test {

enum class Mode { kSync, kAsync };
const char* ModeName(Mode mode);

// The notifications of one handle: status codes in order, texts of 110, and the completions.
class Recorder {
 public:
  Recorder() = default;
  // Waits (bounded) for the handle-closing notification when any arrived, so that no
  // notification thread still uses the recorder.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Record(HINTERNET handle, DWORD status, const void* info, DWORD length);
  // Waits until `count` completions (status 100) arrived; false after the time-out.
  bool WaitCompletions(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool WaitStatus(DWORD status, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  INTERNET_ASYNC_RESULT Completion(size_t index);
  std::vector<DWORD> Statuses();
  std::vector<std::string> Redirects();
  std::vector<std::thread::id> Threads();
  size_t Count(DWORD status);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DWORD> statuses_;
  std::vector<std::string> redirects_;
  std::vector<INTERNET_ASYNC_RESULT> completions_;
  std::vector<std::thread::id> threads_;
};

// The callback for handles whose context is a Recorder*.
void RecordingCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length);

struct RequestArgs {
  std::string host;
  int port = 0;
  std::string method = "GET";
  std::string path = "/";
  DWORD flags = 0;
  std::string headers = {};
  std::string body = {};
  std::string user = {}, password = {};              // InternetConnectA's
  std::string proxy_user = {}, proxy_password = {};  // set as options
  std::optional<DWORD> receive_timeout_ms = {};      // not set: the default
};

struct Outcome {
  bool sent = false;
  DWORD error = 0;           // of the send, or of the read that failed
  DWORD failure_detail = 0;  // HTTP_QUERY_FAILURE_DETAIL after a failure
  DWORD status = 0;
  std::string raw_headers;
  std::string received_blocks;  // HTTP_QUERY_RECEIVED_HEADER_BLOCKS
  std::string body = {};
  std::vector<DWORD> notifications;
  std::vector<std::string> redirects;
};

// A session of the mode; closes it at the end.
class Client {
 public:
  explicit Client(Mode mode, DWORD access = INTERNET_OPEN_TYPE_DIRECT, const char* proxy = nullptr);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  HINTERNET Session() const { return session_; }
  Mode GetMode() const { return mode_; }
  Outcome Run(const RequestArgs& args);

  // The steps of Run, for tests that act between them. Send returns the send's error (0).
  DWORD Send(HINTERNET request, Recorder& recorder, const std::string& headers,
             const std::string& body);
  // Reads the whole body; returns the error of a failed read (0 at the end).
  DWORD ReadAll(HINTERNET request, Recorder& recorder, std::string& body);

 private:
  // Waits for the next completion in asynchronous mode: its error, 0 on success.
  DWORD AwaitCompletion(Recorder& recorder);

  Mode mode_;
  HINTERNET session_ = nullptr;
  size_t completions_seen_ = 0;
};

DWORD StatusCode(HINTERNET request);
std::string RawHeaders(HINTERNET request, DWORD query = HTTP_QUERY_RAW_HEADERS_CRLF);

}  // namespace engine_test
