// The process's caps on connections to one server (INTERNET_OPTION_MAX_CONNS_PER_SERVER and its
// HTTP/1.0 sibling on no handle). Any thread.
#pragma once

#include <cstddef>

#include <windows.h>

namespace wininet {

// The cap when the application sets none: with 2,000 and 10,000 requests at once to one loopback
// server, 32 was as fast as 128 or 512 and faster than a connection each (docs/performance.md).
inline constexpr DWORD kDefaultMaxConnectionsPerServer = 32;

// Sets one of the caps from a DWORD of at least 1. Returns ERROR_SUCCESS,
// ERROR_INTERNET_BAD_OPTION_LENGTH or ERROR_INVALID_PARAMETER (0, or no buffer).
DWORD SetProcessConnectionLimit(DWORD option, const void* buffer, DWORD length);
DWORD MaxConnectionsPerServer();

// One engine's share of the cap among `engines` engines: at least one connection.
size_t EngineConnectionLimit(size_t engines);

}  // namespace wininet
