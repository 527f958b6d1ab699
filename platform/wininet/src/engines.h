// The process's engines: each session's transfers all run on one of them (its cookie store and
// its close notifications stay with that engine), and sessions are shared out in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine.h"

namespace wininet {

// ORVANE_ENGINES (1 to 64) when set, otherwise min(4, processors); read once, at the first
// request of the process.
size_t EngineCount();
Engine& EngineFor(uint64_t session_id);
#if ORVANE_TEST_SEAMS
// Returns once every engine has run every command posted before the call (a closed request's
// transfer removed, its connection closed).
void AwaitEnginesCaughtUpForTesting();
// The open sockets all engines keep track of.
size_t KnownEngineSocketsForTesting();
#endif

}  // namespace wininet
