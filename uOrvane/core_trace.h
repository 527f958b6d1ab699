// The request core's trace: with ORVANE_TRACE_CORE=1 in the environment (read once, at load), one
// line on stderr for each event the core applies: the core, the thread, the event, the phase of
// the ticket it concerns before and after, the instance's phase and the answer.
#pragma once

#include <cstdint>

#include "request_core.h"

extern const bool CoreTraceOn;

struct TCoreTraceLine {
  uint64_t Core;  // the core's serial
  DWORD Thread;
  TCoreEvent::TKind Event;
  const TRequestTicket* Ticket;  // nullptr: the event concerns no ticket
  TRequestPhase Before;
  TRequestPhase After;
  TInstancePhase Instance;  // after the event
  TCoreAction Answer;
};

void WriteCoreTrace(const TCoreTraceLine& line);
