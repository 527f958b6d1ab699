#include "connection_limits.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "wininet.h"

namespace wininet {
namespace {

std::atomic<DWORD> max_per_server{kDefaultMaxConnectionsPerServer};
// Kept for the application's sake only: every server is spoken to in HTTP/1.1.
std::atomic<DWORD> max_per_1_0_server{kDefaultMaxConnectionsPerServer};

}  // namespace

DWORD SetProcessConnectionLimit(DWORD option, const void* buffer, DWORD length) {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  if (length != sizeof(DWORD)) return ERROR_INTERNET_BAD_OPTION_LENGTH;
  DWORD count = 0;
  std::memcpy(&count, buffer, sizeof count);
  if (count == 0) return ERROR_INVALID_PARAMETER;
  (option == INTERNET_OPTION_MAX_CONNS_PER_SERVER ? max_per_server : max_per_1_0_server) = count;
  return ERROR_SUCCESS;
}

DWORD MaxConnectionsPerServer() {
  return max_per_server.load();
}

size_t EngineConnectionLimit(size_t engines) {
  return std::max<size_t>(1, MaxConnectionsPerServer() / std::max<size_t>(1, engines));
}

}  // namespace wininet
