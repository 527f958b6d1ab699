// Test and benchmark helper: many GETs at once, each in an asynchronous session of its own (as
// many components do), driven from the completion notifications; no thread per request.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wininet.h>

namespace engine_test {

class Swarm {
 public:
  struct Fetch {
    Swarm* swarm = nullptr;
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    std::string body;
    DWORD error = 0;  // of the send or of the read that failed
    bool reading = false;
    DWORD count = 0;
    std::array<char, 16384> buffer;
  };

  // Sends `count` requests for `path` at once; `flags` are the requests' own.
  Swarm(const std::string& host, int port, const std::string& path, size_t count,
        DWORD flags = INTERNET_FLAG_KEEP_CONNECTION);
  // Closes every session.
  ~Swarm();
  Swarm(const Swarm&) = delete;
  Swarm& operator=(const Swarm&) = delete;

  // Waits until every request has read its body or failed.
  void Wait();
  const std::vector<std::unique_ptr<Fetch>>& Fetches() const { return fetches_; }

 private:
  static void OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length);
  void ReadOn(Fetch& fetch);
  void Done(Fetch& fetch, DWORD error);

  std::vector<std::unique_ptr<Fetch>> fetches_;
  std::mutex mutex_;
  std::condition_variable all_done_;
  size_t done_ = 0;  // guarded by mutex_
};

}  // namespace engine_test
