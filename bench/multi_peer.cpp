// The floor of a design over libcurl for many requests at once: N GETs of one URL started at once,
// shared out over T threads that each drive one multi handle; every body is kept in memory,
// reserved from Content-Length, and checked against it. The receive buffer is the component's
// (256 KiB). Usage: multi_peer URL N T. Exits 1 when a transfer fails or a body is short.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file_limit.h"

namespace {

constexpr long kReceiveBuffer = 256 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

struct Transfer {
  Easy easy{curl_easy_init()};
  std::string body;
  bool reserved = false;
};

size_t Append(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->reserved) {
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) transfer->body.reserve(static_cast<size_t>(length));
    transfer->reserved = true;
  }
  transfer->body.append(data, size * count);
  return size * count;
}

void Prepare(Transfer& transfer, const char* url) {
  CURL* easy = transfer.easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, url);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
}

bool Complete(const Transfer& transfer) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return status == 200 && length > 0 && transfer.body.size() == static_cast<size_t>(length);
}

// Counts the transfers that ended with a failure or a short body.
int Collect(CURLM* multi) {
  int failed = 0, queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    if (message->data.result != CURLE_OK || !Complete(*transfer)) {
      std::fprintf(stderr, "multi_peer: %s\n", curl_easy_strerror(message->data.result));
      ++failed;
    }
  }
  return failed;
}

int Drive(std::vector<Transfer>& transfers, const char* url) {
  Multi multi{curl_multi_init()};
  for (Transfer& transfer : transfers) {
    Prepare(transfer, url);
    curl_multi_add_handle(multi.get(), transfer.easy.get());
  }
  int failed = 0;
  for (int running = 1; running > 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return 1;
    failed += Collect(multi.get());
    if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  for (Transfer& transfer : transfers) curl_multi_remove_handle(multi.get(), transfer.easy.get());
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: multi_peer URL N THREADS\n");
    return 1;
  }
  const int count = std::atoi(argv[2]), thread_count = std::atoi(argv[3]);
  if (count < 1 || thread_count < 1) return 1;
  RaiseFileLimit();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<std::vector<Transfer>> shares(thread_count);
  for (int i = 0; i < thread_count; ++i)
    shares[i] = std::vector<Transfer>(count / thread_count + (i < count % thread_count));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (std::vector<Transfer>& share : shares) {
    threads.emplace_back([&failed, &share, url = argv[1]] { failed += Drive(share, url); });
  }
  for (std::thread& thread : threads) thread.join();
  shares.clear();
  curl_global_cleanup();
  return failed == 0 ? 0 : 1;
}
