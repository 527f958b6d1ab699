#include "swarm.h"

namespace engine_test {

Swarm::Swarm(const std::string& host, int port, const std::string& path, size_t count,
             DWORD flags) {
  for (size_t i = 0; i < count; ++i) {
    auto fetch = std::make_unique<Fetch>();
    fetch->swarm = this;
    fetch->session =
        InternetOpenA("swarm", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    InternetSetStatusCallback(fetch->session, OnStatus);
    HINTERNET connection =
        InternetConnectA(fetch->session, host.c_str(), static_cast<INTERNET_PORT>(port), nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    fetch->request = HttpOpenRequestA(connection, "GET", path.c_str(), nullptr, nullptr, nullptr,
                                      flags, reinterpret_cast<DWORD_PTR>(fetch.get()));
    fetches_.push_back(std::move(fetch));
  }
  for (auto& fetch : fetches_) {
    if (!HttpSendRequestA(fetch->request, nullptr, 0, nullptr, 0) &&
        GetLastError() != ERROR_IO_PENDING) {
      Done(*fetch, GetLastError());
    }
  }
}

Swarm::~Swarm() {
  for (auto& fetch : fetches_) InternetCloseHandle(fetch->session);
}

void Swarm::Wait() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return done_ == fetches_.size(); });
}

// Session and connection handles have context 0; only the requests' completions matter.
void Swarm::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  if (context == 0 || status != INTERNET_STATUS_REQUEST_COMPLETE) return;
  Fetch& fetch = *reinterpret_cast<Fetch*>(context);
  const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
  if (result->dwResult == 0) {
    fetch.swarm->Done(fetch, result->dwError);
    return;
  }
  if (fetch.reading) {
    if (fetch.count == 0) {
      fetch.swarm->Done(fetch, 0);
      return;
    }
    fetch.body.append(fetch.buffer.data(), fetch.count);
  }
  fetch.reading = true;
  fetch.swarm->ReadOn(fetch);
}

void Swarm::ReadOn(Fetch& fetch) {
  for (;;) {
    fetch.count = 0;
    if (!InternetReadFile(fetch.request, fetch.buffer.data(), fetch.buffer.size(), &fetch.count)) {
      if (GetLastError() != ERROR_IO_PENDING) Done(fetch, GetLastError());
      return;
    }
    if (fetch.count == 0) {
      Done(fetch, 0);
      return;
    }
    fetch.body.append(fetch.buffer.data(), fetch.count);
  }
}

void Swarm::Done(Fetch& fetch, DWORD error) {
  fetch.error = error;
  std::lock_guard lock(mutex_);
  if (++done_ == fetches_.size()) all_done_.notify_all();
}

}  // namespace engine_test
