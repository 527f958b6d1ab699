// A request handle (HttpOpenRequestA): method, target, accept list and flags; each send hands a
// copy of them, with the connection's settings, to the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connection.h"
#include "handles.h"
#include "options.h"
#include "response_channel.h"
#include "transfer_plan.h"

namespace wininet {

class Request : public HandleObject {
 public:
  Request(std::shared_ptr<Connection> connection, std::string method, std::string target,
          std::string accept, DWORD flags, std::shared_ptr<Notifier> notifier);

  ResponseChannel& Channel() { return *channel_; }

  DWORD SetOption(DWORD option, const void* buffer, DWORD length);
  // The functions' own results: TRUE/FALSE with the last error set.
  BOOL Send(std::vector<std::string> header_lines, std::string body);
  BOOL Read(void* buffer, DWORD size, DWORD* count);
  BOOL Query(DWORD info_level, void* buffer, DWORD* length, DWORD* index);

  void Close() override;

 private:
  TransferPlan BuildPlan(std::vector<std::string> header_lines, std::string body) const;
  // Keeps the challenges of the latest response when it is a 401 or a 407.
  void RememberChallenges();
  // The request line and headers the plan sends (libcurl adds Content-Length and the like).
  static Response RequestHeaders(const TransferPlan& plan);
  bool Async() const { return connection_->Owner()->Async(); }

  const std::shared_ptr<Connection> connection_;
  const std::string method_;
  const std::string target_;
  const std::string accept_;
  const DWORD flags_;
  const std::shared_ptr<ResponseChannel> channel_;
  mutable std::mutex mutex_;
  OptionSet options_;  // this request's overrides of the connection's settings
  std::vector<std::string> server_challenges_;  // of the latest 401
  std::vector<std::string> proxy_challenges_;   // of the latest 407
  std::atomic<bool> sent_{false};
  // The first send's moment, from which the total time-out counts (the sending thread only).
  std::optional<std::chrono::steady_clock::time_point> first_send_;
};

}  // namespace wininet
