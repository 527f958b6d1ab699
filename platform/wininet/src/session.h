// A session (InternetOpenA): user agent, proxy, mode; owns its connections, and in its engine a
// cookie store of its own (kept connections are the engine's, for all its sessions).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "children.h"
#include "handles.h"
#include "options.h"
#include "proxy.h"

namespace wininet {

class Session : public HandleObject {
 public:
  Session(std::string agent, ProxyConfig proxy, bool async);

  uint64_t Id() const { return id_; }
  const std::string& Agent() const { return agent_; }
  const ProxyConfig& Proxy() const { return proxy_; }
  bool Async() const { return async_; }
  Children& Connections() { return connections_; }

  // Settings that the session's connections start from.
  DWORD SetOption(DWORD option, const void* buffer, DWORD length);
  OptionSet Options() const;

  void Close() override;

 private:
  const uint64_t id_;
  const std::string agent_;
  const ProxyConfig proxy_;
  const bool async_;
  Children connections_;
  mutable std::mutex mutex_;
  OptionSet options_;
};

}  // namespace wininet
