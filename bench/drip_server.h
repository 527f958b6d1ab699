// A loopback server whose body comes in 16 KiB pieces a few milliseconds apart, so that each piece
// arrives while the client's read already waits for it. "GET /N" answers N pieces, then closes.
#pragma once

#include <cstddef>

inline constexpr size_t kDripPiece = 16384;

// Starts the server on first use; it serves until the process ends. Returns its port.
int StartDripServer();
