// A command line with several URLs: one transfer for each, in order.
#pragma once

#include <vector>

#include "options.h"

// The options of each URL's transfer: its URL, the output the -o or -O of its position names
// (standard output when there are fewer of them than URLs), and whether it is a later one.
std::vector<TOptions> TransfersOf(const TOptions& options);
