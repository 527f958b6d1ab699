#include "engine.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "connection_limits.h"
#include "transfer.h"
#include "wininet.h"

namespace wininet {
namespace {

// The longest the engine sleeps without a command, a socket event or a curl timer.
constexpr long kMaxWaitMs = 1000;

MultiHandle CreateMulti() {
  MultiHandle multi(curl_multi_init());
  if (!multi) {
    std::fputs("wininet: curl_multi_init failed; no request can run\n", stderr);
    std::abort();
  }
  return multi;
}

}  // namespace

Engine::Engine(size_t engines) : engines_(engines), thread_([this] { Run(); }) {}

Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    Wake();
  }
  thread_.join();
}

void Engine::Post(std::function<void()> command) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  commands_.push_back(std::move(command));
  Wake();
}

#if ORVANE_TEST_SEAMS
void Engine::AwaitCaughtUpForTesting() {
  std::promise<void> ran;
  std::future<void> done = ran.get_future();
  Post([&ran] { ran.set_value(); });
  done.wait();
}

size_t Engine::KnownSocketsForTesting() {
  std::promise<size_t> counted;
  std::future<size_t> count = counted.get_future();
  Post([this, &counted] {
    size_t known = 0;
    for (const auto& [name, route] : routes_) known += route.sockets.size();
    counted.set_value(known);
  });
  return count.get();
}
#endif

void Engine::Wake() {
  if (multi_) {
    curl_multi_wakeup(multi_.get());
  } else {
    parked_.notify_one();
  }
}

CURLM* Engine::Multi() {
  if (!multi_) {
    MultiHandle made = CreateMulti();
    std::lock_guard lock(mutex_);
    multi_ = std::move(made);
  }
  return multi_.get();
}

void Engine::Start(std::shared_ptr<ResponseChannel> channel, uint64_t generation,
                   TransferPlan plan) {
  Post([this, channel = std::move(channel), generation, plan = std::move(plan)]() mutable {
    Remove(channel.get());
    // Closed (or sent again) before the engine got here.
    if (!channel->IsCurrent(generation)) return;
    const uint64_t session_id = plan.session_id;
    ResponseChannel* key = channel.get();
    auto transfer = std::make_unique<Transfer>(*this, std::move(channel), generation,
                                               std::move(plan), ShareFor(session_id));
    // A send of a request whose whole time is up (a resend after a slow 401 handler) never goes
    // out.
    if (transfer->TotalDeadline() <= Transfer::Clock::now()) {
      transfer->Fail(ERROR_INTERNET_TIMEOUT);
      return;
    }
    Place(key, Insert(key, std::move(transfer)));
  });
}

void Engine::Resume(std::shared_ptr<ResponseChannel> channel, uint64_t generation) {
  Post([this, channel = std::move(channel), generation] {
    const auto found = transfers_.find(channel.get());
    if (found == transfers_.end()) return;
    Transfer& transfer = *found->second.transfer;
    if (transfer.Generation() == generation && transfer.Paused()) transfer.Resume();
  });
}

void Engine::Detach(std::shared_ptr<ResponseChannel> channel) {
  // The captured pointer keeps the channel alive until the command runs, so its address, the map
  // key, cannot meanwhile belong to a new channel.
  Post([this, channel = std::move(channel)] { Remove(channel.get()); });
}

void Engine::DropSession(uint64_t session_id) {
  Post([this, session_id] {
    // A request opened while its session closed may still run: its easy handle must not
    // outlive the share.
    std::vector<ResponseChannel*> remaining;
    for (auto& [channel, entry] : transfers_) {
      if (entry.transfer->SessionId() == session_id) remaining.push_back(channel);
    }
    for (ResponseChannel* channel : remaining) Remove(channel);
    shares_.erase(session_id);
    if (shares_.empty() && transfers_.empty()) ClosePool();
  });
}

// No session is left to use the kept connections: they close with the multi that holds them,
// and the engine parks until it has work again.
void Engine::ClosePool() {
  MultiHandle closed;
  {
    std::lock_guard lock(mutex_);
    closed = std::move(multi_);
  }
  connection_limit_ = 0;
  closed.reset();
}

// --- slots: at most the engine's share of the cap runs to one route at once ---

size_t Engine::ApplyConnectionLimit() {
  const size_t limit = EngineConnectionLimit(engines_);
  if (limit != connection_limit_) {
    // libcurl keeps the count too: when the route's connections are all idle but unfit for the
    // next transfer, it closes the oldest before it opens another.
    curl_multi_setopt(Multi(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(limit));
    connection_limit_ = limit;
  }
  return limit;
}

void Engine::Place(ResponseChannel* key, Entry& entry) {
  entry.route = entry.transfer->Route();
  Route& route = routes_[entry.route];
  if (route.running < ApplyConnectionLimit()) {
    Launch(key, entry);
    return;
  }
  entry.ticket = next_ticket_++;
  route.waiting.push_back(Waiter{key, entry.ticket});
}

void Engine::Launch(ResponseChannel* key, Entry& entry) {
  Transfer& transfer = *entry.transfer;
  CloseUnfitConnections(transfer);
  const bool prepared = transfer.Prepared() || transfer.Prepare();  // Prepare reports a failure
  if (prepared) transfer.SetReceiveBuffer(ReceiveBufferSizeFor(running_.size()));
  if (!prepared || curl_multi_add_handle(Multi(), transfer.Easy()) != CURLM_OK) {
    if (prepared) transfer.Fail(ERROR_INTERNET_INTERNAL_ERROR);
    const std::string route = entry.route;
    Erase(key);
    PruneRoute(route);
    return;
  }
  entry.running = true;
  ++routes_[entry.route].running;
  running_.insert(&transfer);
}

void Engine::ReleaseSlot(Entry& entry) {
  if (!entry.running) return;
  entry.running = false;
  running_.erase(entry.transfer.get());
  --routes_[entry.route].running;
  StartWaiting(entry.route);
}

void Engine::StartWaiting(const std::string& route_name) {
  const size_t limit = ApplyConnectionLimit();
  for (;;) {
    Route& route = routes_[route_name];
    if (route.running >= limit || route.waiting.empty()) break;
    const Waiter next = route.waiting.front();
    route.waiting.pop_front();
    const auto found = transfers_.find(next.key);
    if (found == transfers_.end() || found->second.ticket != next.ticket) continue;
    Launch(next.key, found->second);
  }
  PruneRoute(route_name);
}

void Engine::PruneRoute(const std::string& route_name) {
  const auto found = routes_.find(route_name);
  if (found == routes_.end()) return;
  const Route& route = found->second;
  if (route.running == 0 && route.waiting.empty() && route.sockets.empty()) routes_.erase(found);
}

void Engine::Remove(ResponseChannel* channel) {
  const auto found = transfers_.find(channel);
  if (found == transfers_.end()) return;
  Entry& entry = found->second;
  if (entry.running) {
    curl_multi_remove_handle(Multi(), entry.transfer->Easy());
    ReleaseConnections(channel);
  }
  const std::string route = entry.route;
  ReleaseSlot(entry);
  Erase(channel);
  PruneRoute(route);
}

Engine::Entry& Engine::Insert(ResponseChannel* key, std::unique_ptr<Transfer> transfer) {
  const auto deadline = transfer->TotalDeadline();
  if (deadline != Transfer::Clock::time_point::max()) total_deadlines_.emplace(deadline, key);
  Entry& entry = transfers_[key];
  entry.transfer = std::move(transfer);
  return entry;
}

void Engine::Erase(ResponseChannel* key) {
  const auto found = transfers_.find(key);
  if (found == transfers_.end()) return;
  total_deadlines_.erase({found->second.transfer->TotalDeadline(), key});
  transfers_.erase(found);
}

CURLSH* Engine::ShareFor(uint64_t session_id) {
  ShareHandle& share = shares_[session_id];
  if (!share) {
    share.reset(curl_share_init());
    if (!share) return nullptr;
    // Only the cookies: connections and host names are the engine's, for all its sessions.
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  return share.get();
}

// --- connections ---

void Engine::OnSocketOpened(curl_socket_t socket, const Transfer& transfer) {
  // A socket of that number that the engine still knows was closed without a word.
  Forget(socket);
  SocketUser& user = socket_users_[socket];
  user.route = transfer.Route();
  user.identity = transfer.PoolIdentity();
  routes_[user.route].sockets.insert(socket);
  Hold(socket, user, transfer, false);
}

namespace {

// The local port of a connected socket, or 0.
int LocalPort(curl_socket_t socket) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  if (local.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
  }
  if (local.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
  }
  return 0;
}

}  // namespace

// libcurl names the connection by its ports only (its socket is known once the transfer has
// ended). A kept connection is found by the port looked up when it was new; a new one is among
// the transfer's own unconnected sockets, looked up only when it opened more than one (of
// several addresses), since the others may be closed by now.
void Engine::OnRequestOut(const Transfer& transfer, int local_port) {
  const auto route = routes_.find(transfer.Route());
  if (route == routes_.end()) return;
  for (const curl_socket_t socket : route->second.sockets) {
    SocketUser& user = socket_users_[socket];
    if (user.connected && user.local_port == local_port) {
      Hold(socket, user, transfer, true);
      return;
    }
  }
  std::vector<curl_socket_t> opened;
  const auto [first, last] = held_.equal_range(transfer.Channel().get());
  for (auto held = first; held != last; ++held) {
    const auto user = socket_users_.find(held->second);
    if (user != socket_users_.end() && !user->second.connected &&
        user->second.holder == transfer.Channel().get())
      opened.push_back(held->second);
  }
  for (const curl_socket_t socket : opened) {
    SocketUser& user = socket_users_[socket];
    if (opened.size() == 1 || LocalPort(socket) == local_port) {
      user.local_port = local_port;
      Hold(socket, user, transfer, true);
      return;
    }
  }
}

void Engine::Hold(curl_socket_t socket, SocketUser& user, const Transfer& transfer,
                  bool connected) {
  user.channel = transfer.Channel();
  user.holder = transfer.Channel().get();
  user.generation = transfer.Generation();
  user.connected = connected;
  held_.emplace(user.holder, socket);
}

// The request's hop ended (or it was removed): the connections it kept wait idle in the pool,
// and the sockets it opened that never carried a request are forgotten (see connected).
void Engine::ReleaseConnections(const ResponseChannel* channel) {
  const auto [first, last] = held_.equal_range(channel);
  std::vector<curl_socket_t> closed;
  for (auto held = first; held != last; ++held) {
    const auto user = socket_users_.find(held->second);
    if (user == socket_users_.end() || user->second.holder != channel) continue;
    user->second.holder = nullptr;
    if (!user->second.connected) closed.push_back(user->first);
  }
  held_.erase(first, last);
  for (const curl_socket_t socket : closed) Forget(socket);
}

void Engine::Forget(curl_socket_t socket) {
  const auto found = socket_users_.find(socket);
  if (found == socket_users_.end()) return;
  const std::string route = found->second.route;
  routes_[route].sockets.erase(socket);
  socket_users_.erase(found);
  PruneRoute(route);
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

// libcurl would take bytes that arrived on an idle kept connection for the next response, and it
// does not compare the proxy credentials a tunnel was opened with, nor the layer's own CA file.
void Engine::CloseUnfitConnections(const Transfer& transfer) {
  const auto route = routes_.find(transfer.Route());
  if (route == routes_.end()) return;
  for (const curl_socket_t socket : route->second.sockets) {
    const SocketUser& user = socket_users_[socket];
    if (user.holder != nullptr) continue;
    if (user.identity != transfer.PoolIdentity() || HasArrived(socket)) Condemn(socket);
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
    SocketUser& user = found->second;
    // Reported to the request that used the connection last, while that request is open.
    const auto channel = user.channel.lock();
    if (channel && (user.connected || HasPeer(socket))) {
      channel->NotifyStatus(user.generation, INTERNET_STATUS_CLOSING_CONNECTION);
      channel->NotifyStatus(user.generation, INTERNET_STATUS_CONNECTION_CLOSED);
    }
    Forget(socket);
  }
  return ::close(socket);
}

// --- the loop ---

void Engine::RunCommands() {
  std::vector<std::function<void()>> commands;
  {
    std::lock_guard lock(mutex_);
    // Swapping keeps the lock short: commands run without it, so API threads can post meanwhile.
    // Those posts wait for the next round.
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
    curl_multi_remove_handle(multi_.get(), message->easy_handle);
    Finished(transfer->Channel().get(), result);
  }
}

// A hop ended: a redirect to the same route keeps its slot, one elsewhere takes its turn there.
void Engine::Finished(ResponseChannel* key, CURLcode result) {
  Entry& entry = transfers_[key];
  Transfer& transfer = *entry.transfer;
  ReleaseConnections(key);
  if (!transfer.Finish(result)) {
    Remove(key);
    return;
  }
  if (transfer.Route() == entry.route) {
    CloseUnfitConnections(transfer);
    if (curl_multi_add_handle(Multi(), transfer.Easy()) == CURLM_OK) return;
    transfer.Fail(ERROR_INTERNET_INTERNAL_ERROR);
    Remove(key);
    return;
  }
  const std::string old_route = entry.route;
  entry.running = false;
  running_.erase(&transfer);
  --routes_[old_route].running;
  Place(key, entry);
  StartWaiting(old_route);
}

// A running transfer is held to its idle and total time-outs; one waiting for a slot of its
// route to its total time-out only.
void Engine::CheckDeadlines() {
  const auto now = Transfer::Clock::now();
  std::vector<ResponseChannel*> expired;
  for (Transfer* transfer : running_) {
    if (transfer->Deadline() <= now) expired.push_back(transfer->Channel().get());
  }
  for (auto total = total_deadlines_.begin(); total != total_deadlines_.end(); ++total) {
    if (total->first > now) break;
    expired.push_back(total->second);
  }
  for (ResponseChannel* key : expired) {
    const auto found = transfers_.find(key);
    if (found == transfers_.end()) continue;
    found->second.transfer->Fail(ERROR_INTERNET_TIMEOUT);
    Remove(key);
  }
}

long Engine::WaitMilliseconds() {
  auto earliest = Transfer::Clock::time_point::max();
  for (Transfer* transfer : running_) earliest = std::min(earliest, transfer->Deadline());
  if (!total_deadlines_.empty()) earliest = std::min(earliest, total_deadlines_.begin()->first);
  if (earliest == Transfer::Clock::time_point::max()) return kMaxWaitMs;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Transfer::Clock::now());
  return std::clamp<long>(left.count() + 1, 0, kMaxWaitMs);
}

void Engine::CloseEverything() {
  for (Transfer* transfer : running_) curl_multi_remove_handle(Multi(), transfer->Easy());
  running_.clear();
  transfers_.clear();
  total_deadlines_.clear();
  shares_.clear();
  socket_users_.clear();
  held_.clear();
  routes_.clear();
}

bool Engine::AwaitWork() {
  std::unique_lock lock(mutex_);
  if (!multi_) parked_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
  return !stopping_;
}

void Engine::Run() {
  while (AwaitWork()) {
    RunCommands();
    if (!multi_) continue;
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    for (Transfer* transfer : running_) transfer->CheckRequestSent();
    CollectFinished();
    CheckDeadlines();
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(WaitMilliseconds()), nullptr);
  }
  CloseEverything();
}

}  // namespace wininet
