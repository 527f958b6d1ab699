// The benchmark's counted rows: what our case program does per chunk and per request, counted by
// the lock counter preloaded into it (counts, not times: they hold on a busy machine).
#pragma once

#include <string>

namespace fixtures {
struct Nginx;
}

// Prints mutex acquisitions per 16 KiB chunk of an asynchronous body (fast, and arriving while the
// read waits) and threads created per request over asynchronous requests ten at a time.
void PrintCountedRows(const std::string& bin, const fixtures::Nginx& nginx);
