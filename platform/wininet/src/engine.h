// The process's one engine: a thread that owns the curl multi handle and runs every transfer.
// Every curl call on easy, multi and share handles happens on that thread; the API threads hand
// it commands, which it runs in the order they were posted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "curl_holders.h"
#include "response_channel.h"
#include "transfer_plan.h"

namespace wininet {

class Transfer;

class Engine {
 public:
  static Engine& Instance();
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
  // The session is closed (its requests are detached already): its connections close.
  void DropSession(uint64_t session_id);

  // --- engine thread, from the transfers' callbacks ---

  // A socket opened (connected false) or a connection taken for a request (connected true).
  void OnConnectionUsed(curl_socket_t socket, const std::shared_ptr<ResponseChannel>& channel,
                        uint64_t generation, const std::string& route, bool connected);
  // CURLOPT_CLOSESOCKETFUNCTION of every transfer, with the engine as its data.
  static int OnCloseSocket(void* engine, curl_socket_t socket);

 private:
  Engine();
  void Post(std::function<void()> command);
  void Run();
  void RunCommands();
  void CollectFinished();
  void CheckDeadlines();
  long WaitMilliseconds();
  void Add(std::unique_ptr<Transfer> transfer);
  void Remove(ResponseChannel* channel);
  void ReleaseConnections(const ResponseChannel* channel);
  void CloseStaleConnections(const std::string& route);
  CURLSH* ShareFor(uint64_t session_id);
  void CloseEverything();
  int CloseSocket(curl_socket_t socket);

  struct SocketUser {
    std::weak_ptr<ResponseChannel> channel;
    const ResponseChannel* holder = nullptr;  // the request using it, or null while it is idle
    uint64_t generation = 0;
    std::string route;       // see Transfer::Route
    bool connected = false;  // a request went out on it
  };

  std::mutex mutex_;
  std::vector<std::function<void()>> commands_;
  bool stopping_ = false;

  // Engine thread only.
  MultiHandle multi_;
  std::unordered_map<ResponseChannel*, std::unique_ptr<Transfer>> transfers_;
  std::unordered_map<uint64_t, ShareHandle> shares_;
  std::unordered_map<curl_socket_t, SocketUser> socket_users_;
  std::thread thread_;
};

}  // namespace wininet
