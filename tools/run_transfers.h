// The run of a whole command line: its transfers one after the other.
#pragma once

#include "program.h"

// The exit status is the last transfer's, as curl's.
int RunTransfers(const TOptions& options, TProgram::TClock::time_point start);
