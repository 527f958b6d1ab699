/*
 * Numbers each session, and that id selects its engine and names the session there when it closes.
 * Options returns a copy made under the lock, so later SetOption calls don't change what a caller
 * holds.
 */
#include "session.h"

#include <atomic>

#include "engines.h"

namespace wininet {
namespace {

uint64_t NextSessionId() {
  // Atomic, so sessions created on several threads at once get different ids.
  static std::atomic<uint64_t> next{1};
  return next++;
}

}  // namespace

Session::Session(std::string agent, ProxyConfig proxy, bool async)
    : HandleObject(HandleKind::kSession, std::make_shared<Notifier>(0, nullptr, async)),
      id_(NextSessionId()),
      agent_(std::move(agent)),
      proxy_(std::move(proxy)),
      async_(async) {}

DWORD Session::SetOption(DWORD option, const void* buffer, DWORD length) {
  std::lock_guard lock(mutex_);
  return ApplyOption(options_, option, buffer, length);
}

OptionSet Session::Options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void Session::Close() {
  connections_.CloseAll();
  EngineFor(id_).DropSession(id_);
}

}  // namespace wininet
