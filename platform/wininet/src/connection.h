// A connection handle (InternetConnectA): the server, its credentials and time-outs, which the
// connection's requests take at each send. Owns its requests.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "children.h"
#include "handles.h"
#include "options.h"
#include "session.h"

namespace wininet {

class Connection : public HandleObject {
 public:
  Connection(std::shared_ptr<Session> session, std::string host, INTERNET_PORT port,
             OptionSet options, std::shared_ptr<Notifier> notifier);

  const std::shared_ptr<Session>& Owner() const { return session_; }
  const std::string& Host() const { return host_; }
  INTERNET_PORT Port() const { return port_; }
  Children& Requests() { return requests_; }

  DWORD SetOption(DWORD option, const void* buffer, DWORD length);
  OptionSet Options() const;

  void Close() override;

 private:
  const std::shared_ptr<Session> session_;
  const std::string host_;
  const INTERNET_PORT port_;  // INTERNET_INVALID_PORT_NUMBER: the scheme's default
  mutable std::mutex mutex_;
  OptionSet options_;
  Children requests_;
};

// Queues a handle's closing notification and, in a synchronous session, delivers what is queued
// on the calling thread.
void NotifyClosing(HandleObject& object);

}  // namespace wininet
