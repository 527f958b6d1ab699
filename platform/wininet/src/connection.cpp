/*
 * Keeps the connection's own options separate from its session's and merges them on each request
 * for them, so later session changes still show through.
 */
#include "connection.h"

namespace wininet {

Connection::Connection(std::shared_ptr<Session> session, std::string host, INTERNET_PORT port,
                       OptionSet options, std::shared_ptr<Notifier> notifier)
    : HandleObject(HandleKind::kConnection, std::move(notifier)),
      session_(std::move(session)),
      host_(std::move(host)),
      port_(port),
      options_(std::move(options)) {}

DWORD Connection::SetOption(DWORD option, const void* buffer, DWORD length) {
  std::lock_guard lock(mutex_);
  return ApplyOption(options_, option, buffer, length);
}

OptionSet Connection::Options() const {
  std::lock_guard lock(mutex_);
  return session_->Options().OverriddenBy(options_);
}

void Connection::Close() {
  // Requests are closed before the connection queues its own closing notification, and CloseAll
  // also makes later Adopt calls fail.
  requests_.CloseAll();
  NotifyClosing(*this);
}

void NotifyClosing(HandleObject& object) {
  Notifier& notifier = object.Notifications();
  notifier.PushClosing();
  if (!notifier.Async()) notifier.DeliverPending();
}

}  // namespace wininet
