/*
 * Turns a filled-in TCoreTraceLine into one readable line on stderr, putting its four enumerations
 * into words through the NameOf overloads. Each overload indexes a table kept in the order of its
 * enumeration, and a static_assert ties the table's length to the last enumerator. CoreTraceOn is
 * worked out from the environment, but WriteCoreTrace does not consult it, so the decision to
 * trace lies with the caller.
 */
#include "core_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Only the exact value "1" turns the trace on; an unset variable, an empty one, "true" or "01"
// leaves it off.
bool TraceAsked() {
  const char* value = std::getenv("ORVANE_TRACE_CORE");
  return value && std::strcmp(value, "1") == 0;
}

const char* NameOf(TCoreEvent::TKind kind) {
  static const char* const names[] = {
      "Start",      "StartEnded",   "Opened",      "SendIssued",       "CallReturned",
      "ReadPended", "Park",         "ReadTaken",   "Completed",        "ReadFailureTold",
      "AuthEnded",  "Cleanup",      "Closing",     "WorkerEnded",      "Stop",
      "TakeParked", "StopAsked",    "BodyEnded",   "NotificationIn",   "NotificationOut",
      "DeliveryIn", "DeliveryRuns", "DeliveryOut", "FreeWanted",       "EndQueued",
      "EndRuns",    "EndRan",       "ClosingDue",  "BeginDestruction", "EndDestruction",
  };
  // Compares lengths only: the 30 names require EndDestruction to be 29. Two swapped names still
  // compile and mislabel events, so insert a new name at its enumerator's own position.
  static_assert(std::size(names) == TCoreEvent::EndDestruction + 1);
  return names[kind];
}

const char* NameOf(TRequestPhase phase) {
  static const char* const names[] = {"Idle",    "Starting",       "Failed", "Sent",
                                      "Reading", "WaitingForData", "Done",   "Closed"};
  static_assert(std::size(names) == static_cast<size_t>(TRequestPhase::Closed) + 1);
  return names[static_cast<size_t>(phase)];
}

const char* NameOf(TInstancePhase phase) {
  static const char* const names[] = {"Alive", "Destroying", "Gone"};
  static_assert(std::size(names) == static_cast<size_t>(TInstancePhase::Gone) + 1);
  return names[static_cast<size_t>(phase)];
}

const char* NameOf(TCoreAction action) {
  static const char* const names[] = {"None",
                                      "Proceed",
                                      "Refuse",
                                      "RunPass",
                                      "ResumePass",
                                      "ReportSendFailure",
                                      "ReportReadFailure",
                                      "CloseHandle",
                                      "EndParked",
                                      "Again",
                                      "Gone",
                                      "Defer",
                                      "PostFree",
                                      "SignalClosed"};
  static_assert(std::size(names) == static_cast<size_t>(TCoreAction::SignalClosed) + 1);
  return names[static_cast<size_t>(action)];
}

}  // namespace

// Set during dynamic initialisation, so a static initialiser in another source file may run
// earlier and still read false.
const bool CoreTraceOn = TraceAsked();

// One call a line, so that lines of several threads do not interleave.
void WriteCoreTrace(const TCoreTraceLine& line) {
  // The phases before and after belong to a ticket, so without one they are not printed. The
  // ticket is printed as an address and not dereferenced.
  if (line.Ticket) {
    std::fprintf(stderr, "orvane core %llu thread %lu: %s, ticket %p %s -> %s, instance %s: %s\n",
                 static_cast<unsigned long long>(line.Core),
                 static_cast<unsigned long>(line.Thread), NameOf(line.Event),
                 static_cast<const void*>(line.Ticket), NameOf(line.Before), NameOf(line.After),
                 NameOf(line.Instance), NameOf(line.Answer));
  } else {
    // The casts match %llu and %lu, since variadic arguments are not converted to the format's
    // types. Core 2, thread 40 would print as "orvane core 2 thread 40: BeginDestruction, no
    // ticket, instance Destroying: None".
    std::fprintf(stderr, "orvane core %llu thread %lu: %s, no ticket, instance %s: %s\n",
                 static_cast<unsigned long long>(line.Core),
                 static_cast<unsigned long>(line.Thread), NameOf(line.Event), NameOf(line.Instance),
                 NameOf(line.Answer));
  }
}
