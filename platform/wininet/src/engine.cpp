#include "engine.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "notification_pool.h"
#include "transfer.h"
#include "wininet.h"

namespace wininet {
namespace {

// The longest the engine sleeps without a command, a socket event or a curl timer.
constexpr long kMaxWaitMs = 1000;

MultiHandle CreateMulti() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  MultiHandle multi(curl_multi_init());
  if (!multi) {
    std::fputs("wininet: curl_multi_init failed; no request can run\n", stderr);
    std::abort();
  }
  return multi;
}

}  // namespace

Engine& Engine::Instance() {
  // The pool outlives the engine: the engine thread queues notifications until it stops.
  NotificationPool::Instance();
  static Engine engine;
  return engine;
}

Engine::Engine() : multi_(CreateMulti()), thread_([this] { Run(); }) {}

Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_.get());
  thread_.join();
}

void Engine::Post(std::function<void()> command) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_.get());
}

void Engine::Start(std::shared_ptr<ResponseChannel> channel, uint64_t generation,
                   TransferPlan plan) {
  Post([this, channel = std::move(channel), generation, plan = std::move(plan)]() mutable {
    Remove(channel.get());
    // Closed (or sent again) before the engine got here.
    if (!channel->IsCurrent(generation)) return;
    const uint64_t session_id = plan.session_id;
    auto transfer = std::make_unique<Transfer>(*this, std::move(channel), generation,
                                               std::move(plan), ShareFor(session_id));
    if (transfer->Prepare()) Add(std::move(transfer));
  });
}

void Engine::Resume(std::shared_ptr<ResponseChannel> channel, uint64_t generation) {
  Post([this, channel = std::move(channel), generation] {
    const auto found = transfers_.find(channel.get());
    if (found == transfers_.end()) return;
    Transfer& transfer = *found->second;
    if (transfer.Generation() == generation && transfer.Paused()) transfer.Resume();
  });
}

void Engine::Detach(std::shared_ptr<ResponseChannel> channel) {
  Post([this, channel = std::move(channel)] { Remove(channel.get()); });
}

void Engine::DropSession(uint64_t session_id) {
  Post([this, session_id] {
    // A request opened while its session closed may still run: its easy handle must not
    // outlive the share.
    std::vector<ResponseChannel*> remaining;
    for (auto& [channel, transfer] : transfers_) {
      if (transfer->SessionId() == session_id) remaining.push_back(channel);
    }
    for (ResponseChannel* channel : remaining) Remove(channel);
    shares_.erase(session_id);
  });
}

void Engine::Add(std::unique_ptr<Transfer> transfer) {
  CloseStaleConnections(transfer->Route());
  if (curl_multi_add_handle(multi_.get(), transfer->Easy()) != CURLM_OK) {
    transfer->Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return;
  }
  ResponseChannel* key = transfer->Channel().get();
  transfers_[key] = std::move(transfer);
}

void Engine::Remove(ResponseChannel* channel) {
  const auto found = transfers_.find(channel);
  if (found == transfers_.end()) return;
  curl_multi_remove_handle(multi_.get(), found->second->Easy());
  ReleaseConnections(channel);
  transfers_.erase(found);
}

CURLSH* Engine::ShareFor(uint64_t session_id) {
  ShareHandle& share = shares_[session_id];
  if (!share) {
    share.reset(curl_share_init());
    if (!share) return nullptr;
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  return share.get();
}

void Engine::OnConnectionUsed(curl_socket_t socket, const std::shared_ptr<ResponseChannel>& channel,
                              uint64_t generation, const std::string& route, bool connected) {
  socket_users_[socket] = SocketUser{channel, channel.get(), generation, route, connected};
}

// The request's hop ended (or it was removed): the connections it kept wait idle in the pool.
void Engine::ReleaseConnections(const ResponseChannel* channel) {
  for (auto& [socket, user] : socket_users_) {
    if (user.holder == channel) user.holder = nullptr;
  }
}

namespace {

// Bytes (or the peer's close) on a connection whose last response has ended: whatever they are,
// they answer no request.
bool HasArrived(curl_socket_t socket) {
  char byte = 0;
  return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

// Leaves the socket with nothing to read and shut both ways, so that libcurl's check before reuse
// finds the connection dead and closes it. Shut first: bytes that arrive later reset it.
void Condemn(curl_socket_t socket) {
  shutdown(socket, SHUT_RDWR);
  std::array<char, 4096> discarded;
  while (recv(socket, discarded.data(), discarded.size(), MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

// libcurl would take bytes that arrived on an idle kept connection for the next response; such
// a connection to the route of a transfer about to start is closed instead (one peek each).
void Engine::CloseStaleConnections(const std::string& route) {
  for (const auto& [socket, user] : socket_users_) {
    if (user.holder == nullptr && user.route == route && HasArrived(socket)) Condemn(socket);
  }
}

int Engine::OnCloseSocket(void* engine, curl_socket_t socket) {
  return static_cast<Engine*>(engine)->CloseSocket(socket);
}

namespace {

// A socket whose connect failed or never finished has no peer (nor has one reset by its peer,
// which the request that went out on it has marked connected already).
bool HasPeer(curl_socket_t socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

}  // namespace

int Engine::CloseSocket(curl_socket_t socket) {
  const auto found = socket_users_.find(socket);
  if (found != socket_users_.end()) {
    // Reported to the request that used the connection last, while that request is open.
    const auto channel = found->second.channel.lock();
    if (channel && (found->second.connected || HasPeer(socket))) {
      channel->NotifyStatus(found->second.generation, INTERNET_STATUS_CLOSING_CONNECTION);
      channel->NotifyStatus(found->second.generation, INTERNET_STATUS_CONNECTION_CLOSED);
    }
    socket_users_.erase(found);
  }
  return ::close(socket);
}

void Engine::RunCommands() {
  std::vector<std::function<void()>> commands;
  {
    std::lock_guard lock(mutex_);
    commands.swap(commands_);
  }
  for (auto& command : commands) command();
}

void Engine::CollectFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    const CURLcode result = message->data.result;
    CURL* easy = message->easy_handle;
    curl_multi_remove_handle(multi_.get(), easy);
    ReleaseConnections(transfer->Channel().get());
    if (transfer->Finish(result)) {
      CloseStaleConnections(transfer->Route());
      if (curl_multi_add_handle(multi_.get(), easy) == CURLM_OK) continue;
      transfer->Fail(ERROR_INTERNET_INTERNAL_ERROR);
    }
    transfers_.erase(transfer->Channel().get());
  }
}

void Engine::CheckDeadlines() {
  const auto now = Transfer::Clock::now();
  std::vector<ResponseChannel*> expired;
  for (auto& [channel, transfer] : transfers_) {
    if (transfer->Deadline() <= now) expired.push_back(channel);
  }
  for (ResponseChannel* channel : expired) {
    transfers_[channel]->Fail(ERROR_INTERNET_TIMEOUT);
    Remove(channel);
  }
}

long Engine::WaitMilliseconds() {
  const auto now = Transfer::Clock::now();
  long wait = kMaxWaitMs;
  for (auto& [channel, transfer] : transfers_) {
    const auto deadline = transfer->Deadline();
    if (deadline == Transfer::Clock::time_point::max()) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    wait = std::clamp<long>(left.count() + 1, 0, wait);
  }
  return wait;
}

void Engine::CloseEverything() {
  for (auto& [channel, transfer] : transfers_) {
    curl_multi_remove_handle(multi_.get(), transfer->Easy());
  }
  transfers_.clear();
  shares_.clear();
  socket_users_.clear();
}

void Engine::Run() {
  for (;;) {
    RunCommands();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    for (auto& [channel, transfer] : transfers_) transfer->CheckRequestSent();
    CollectFinished();
    CheckDeadlines();
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(WaitMilliseconds()), nullptr);
  }
  CloseEverything();
}

}  // namespace wininet
