/*
 * Keeps the process's one credential provider, a function paired with its context, behind a mutex
 * so that both are read and replaced together.
 */
#include "credential_provider.h"

#include <mutex>

#include "credential_terminal.h"

namespace wininet {
namespace {

constexpr CredentialProvider kDefaultProvider{TerminalCredentialProvider, nullptr};

std::mutex g_provider_mutex;
CredentialProvider g_provider = kDefaultProvider;  // guarded by g_provider_mutex

}  // namespace

CredentialProvider CurrentCredentialProvider() {
  const std::lock_guard lock(g_provider_mutex);
  return g_provider;
}

}  // namespace wininet

namespace orvane::inet {

INTERNET_CREDENTIAL_PROVIDER InternetSetCredentialProvider(
    INTERNET_CREDENTIAL_PROVIDER lpfnProvider, LPVOID lpContext) {
  using namespace wininet;
  const std::lock_guard lock(g_provider_mutex);
  const INTERNET_CREDENTIAL_PROVIDER previous = g_provider.function;
  // A null function puts the terminal prompt back and drops lpContext; the value returned is the
  // earlier function without its context.
  g_provider =
      lpfnProvider != nullptr ? CredentialProvider{lpfnProvider, lpContext} : kDefaultProvider;
  return previous;
}

}  // namespace orvane::inet
