// One engine: a thread that owns a curl multi handle and runs the transfers of its sessions (see
// engines.h). Every curl call on its easy, multi and share handles happens on that thread; the API
// threads hand it commands, which it runs in the order they were posted.
//
// Its kept connections are one pool for all its sessions, compared by libcurl before reuse (scheme,
// host, port, proxy, TLS settings; NTLM and Negotiate connections only for their credentials). A
// server (a route) gets at most the engine's share of the per-server cap at once; transfers beyond
// it wait in the engine in order of arrival, and start when one of the route's transfers ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "curl_holders.h"
#include "response_channel.h"
#include "transfer_plan.h"

namespace wininet {

class Transfer;

class Engine {
 public:
  // One of `engines`: it takes its share of the per-server cap.
  explicit Engine(size_t engines);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- any thread ---

  // Starts a send of the request (replacing a transfer it still has).
  void Start(std::shared_ptr<ResponseChannel> channel, uint64_t generation, TransferPlan plan);
  // The reads have drained the body: a paused transfer goes on.
  void Resume(std::shared_ptr<ResponseChannel> channel, uint64_t generation);
  // The request is closed: its transfer is removed and freed.
  void Detach(std::shared_ptr<ResponseChannel> channel);
  // The session is closed (its requests are detached already): its transfers and cookie store
  // go; its idle connections stay in the pool while the engine has other sessions.
  void DropSession(uint64_t session_id);
#if ORVANE_TEST_SEAMS
  // Returns once the engine has run every command posted before the call.
  void AwaitCaughtUpForTesting();
  // The sockets the engine's routes list as open, after the commands posted before the call.
  size_t KnownSocketsForTesting();
#endif

  // --- engine thread, from the transfers' callbacks ---

  // The transfer opened a socket for its connection.
  void OnSocketOpened(curl_socket_t socket, const Transfer& transfer);
  // The transfer's request goes out on the connection (new or kept) of local port `local_port`.
  void OnRequestOut(const Transfer& transfer, int local_port);
  // CURLOPT_CLOSESOCKETFUNCTION of every transfer, with the engine as its data.
  static int OnCloseSocket(void* engine, curl_socket_t socket);

 private:
  struct Entry {
    std::unique_ptr<Transfer> transfer;
    std::string route;     // the route whose slot it holds or waits for
    uint64_t ticket = 0;   // names this entry in its route's waiting line
    bool running = false;  // in the multi; otherwise waiting for a slot
  };
  struct Waiter {
    ResponseChannel* key;
    uint64_t ticket;
  };
  struct Route {
    size_t running = 0;                         // transfers holding a slot
    std::deque<Waiter> waiting;                 // oldest first; stale tickets are skipped
    std::unordered_set<curl_socket_t> sockets;  // open sockets to it (see socket_users_)
  };
  struct SocketUser {
    std::weak_ptr<ResponseChannel> channel;
    const ResponseChannel* holder = nullptr;  // the request using it, or null while it is idle
    uint64_t generation = 0;
    std::string route;     // see Transfer::Route
    std::string identity;  // see Transfer::PoolIdentity, of the request that opened it
    int local_port = 0;    // once looked up (0 before)
    // A request went out on it. libcurl closes a socket whose connect failed, timed out or was
    // given up without the close callback, so an unconnected socket is forgotten when its hop
    // ends: by then its number may name another thread's socket, which the engine must not touch.
    bool connected = false;
  };

  void Post(std::function<void()> command);
  // Under mutex_: the engine thread looks at its commands.
  void Wake();
  // The multi, made anew when the engine had closed its pool.
  CURLM* Multi();
  // Parks while the engine has no multi and no command; false once the engine stops.
  bool AwaitWork();
  void Run();
  void RunCommands();
  void CollectFinished();
  void Finished(ResponseChannel* key, CURLcode result);
  // Adds the entry and its whole-time deadline, if it has one; Erase takes both away.
  Entry& Insert(ResponseChannel* key, std::unique_ptr<Transfer> transfer);
  void Erase(ResponseChannel* key);
  void CheckDeadlines();
  long WaitMilliseconds();
  // A prepared transfer runs at once or waits for a slot of its route.
  void Place(ResponseChannel* key, Entry& entry);
  // Adds it to the multi; on failure it is reported and erased.
  void Launch(ResponseChannel* key, Entry& entry);
  // The entry leaves its route's slot, which the oldest waiter takes.
  void ReleaseSlot(Entry& entry);
  void StartWaiting(const std::string& route);
  void PruneRoute(const std::string& route);
  void Remove(ResponseChannel* channel);
  void Hold(curl_socket_t socket, SocketUser& user, const Transfer& transfer, bool connected);
  void ReleaseConnections(const ResponseChannel* channel);
  // The socket is closed (or may be): the engine stops tracking it.
  void Forget(curl_socket_t socket);
  // Before a transfer starts: idle connections of its route that hold stray bytes, or that were
  // opened for another identity, are closed (one look at each of the route's sockets).
  void CloseUnfitConnections(const Transfer& transfer);
  CURLSH* ShareFor(uint64_t session_id);
  void ClosePool();
  size_t ApplyConnectionLimit();
  void CloseEverything();
  int CloseSocket(curl_socket_t socket);

  const size_t engines_;
  std::mutex mutex_;
  std::vector<std::function<void()>> commands_;  // guarded by mutex_
  bool stopping_ = false;                        // guarded by mutex_
  std::condition_variable parked_;               // wakes the thread while multi_ is null
  // Used by the engine thread; set and reset only under mutex_, which other threads hold to wake
  // it. Null while no session is left (ClosePool) until the next command.
  MultiHandle multi_;

  // --- engine thread only ---
  std::unordered_map<ResponseChannel*, Entry> transfers_;  // running and waiting
  std::unordered_set<Transfer*> running_;                  // the entries in the multi
  // The entries' whole-time deadlines, earliest first: the only deadline of an entry waiting for
  // a slot, kept in order so that the loop never looks through every waiting entry.
  std::set<std::pair<std::chrono::steady_clock::time_point, ResponseChannel*>> total_deadlines_;
  std::unordered_map<std::string, Route> routes_;
  std::unordered_map<uint64_t, ShareHandle> shares_;  // each session's cookie store
  std::unordered_map<curl_socket_t, SocketUser> socket_users_;
  // The sockets each request has taken, to release them without a look at every socket.
  std::unordered_multimap<const ResponseChannel*, curl_socket_t> held_;
  uint64_t next_ticket_ = 1;
  size_t connection_limit_ = 0;  // as set on the multi
  std::thread thread_;
};

}  // namespace wininet
