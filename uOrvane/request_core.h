// The request core: the state that a TOrvane shares with the threads that work for it (the
// request's lane, threads that deliver its events, a thread that ends a parked request), and the
// one function that changes it. Held by shared pointer, the core outlives the component, so a
// thread still working for an instance that was destroyed learns so without touching the instance.
//
// Lock rules. Lock guards every field of the core and every non-const field of its tickets, except
// a ticket's read buffer and count (below). Apply changes them: it runs under Lock, decides, and
// answers what the caller must do; the caller does it after the lock is released. The waits
// change only what belongs to their own wait (the turn's holder and queue, a ticket's read phase
// and queue, the owner waits' count), under Lock too. No handler, library call, message send or
// wait for another thread ever runs with Lock held. The wait for a call's check waits on Changed,
// which Apply notifies when an event changed what it looks at (the instance's phase, the latest
// ticket and its phase, kept completion, handle and check) or asked for a stop; the delivery
// turn's waiters wait on TurnFreed, notified when the turn is given up or the instance stops being
// alive; the owner thread's waits (the destructor's, a free's, a stopper's before it ends a parked
// pass) wait on OwnerWake, set whenever a thread stops working for the instance while such a wait
// is registered, after Lock is released. Resetting OwnerWake, by an owner wait about to sleep, is
// the one kernel call made under Lock; it never blocks.
#pragma once

#include <orvane/change_wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <windows.h>
#include <wininet.h>

class TOrvane;

// The body is read in chunks of this size.
inline constexpr DWORD ReadChunkSize = 16384;

enum class TInstancePhase { Alive, Destroying, Gone };

// A request's cycle, one ticket per Start.
enum class TRequestPhase {
  Idle,            // made, not yet started
  Starting,        // Start opens the handles and sends
  Failed,          // a failed start or send, or authentication ended: handles open, Busy on
  Sent,            // asynchronous: the send is pending; its completion runs the pass on the lane
  Reading,         // the response is read (the calling thread, or the pass)
  WaitingForData,  // asynchronous: a read is pending; its completion goes on with the pass
  Done,            // Cleanup closed the handles; only the closing notification is taken
  Closed,          // the closing notification has come: the library is done with the ticket
};

class TRequestCore;

// One Start's request. Its address is the request handle's context, so a notification finds its
// ticket whether or not the instance still exists; the ticket lives until the handle's closing
// notification, the library's last word on it.
//
// The lane. An asynchronous request's notifications run in order, one at a time, on the library's
// notification threads (its strand). The send's completion runs the worker's pass in place on the
// lane; when a read pends, the pass unwinds and parks (no thread waits) and the read's completion,
// on the same lane, goes on with it. The worker is a role: the thread that holds it (WorkerRunning)
// serves the pass. A Stop or Cleanup of a parked request takes the role and ends the pass on its
// own thread, once the notifications let in before have written (later progress is refused); from
// a handler that the lane delivers it closes the handle instead, and the closing, on the lane,
// ends the pass after that handler. Either way the request's state has one writer at a time.
struct TRequestTicket : std::enable_shared_from_this<TRequestTicket> {
  TRequestTicket(std::shared_ptr<TRequestCore> core, bool async)
      : Core(std::move(core)), Async(async) {}

  const std::shared_ptr<TRequestCore> Core;
  const bool Async;

  TRequestPhase Phase = TRequestPhase::Idle;
  HINTERNET Request = nullptr;
  bool SendPending = false;   // the next completion answers a send
  bool CheckPending = false;  // a call that may complete later is not yet checked
  enum class TKept { None, Data, Failure };
  TKept Kept = TKept::None;              // a pending read's completion, kept until the pass looks
  bool WorkerRunning = false;            // a thread holds the worker's role: it serves the pass
  bool Parked = false;                   // the pass waits for its read's completion; no thread
  bool EndWanted = false;                // a Stop, Cleanup or free asked the pass to end
  bool BodyEnded = false;                // the body was read to its end
  bool Stopped = false;                  // a Stop came while it ran, before its body's end
  std::shared_ptr<TRequestTicket> Self;  // held from the handle's opening to its closing

  // Where reads put their bytes and count. The library may write into them until the request
  // handle is closed; only the thread that reads the body touches them otherwise. Parking too
  // is the reading thread's own: its read pends, so the pass unwinds and parks. The buffer is
  // made by the first read that needs it and freed by the reading thread once the body has ended
  // (no read pends then): many requests at once that wait with their bodies read (for
  // OnRequestComplete, say) hold no 16 KiB each.
  std::unique_ptr<char[]> ReadBuffer;
  char* ReadRoom() {
    if (!ReadBuffer) ReadBuffer = std::make_unique_for_overwrite<char[]>(ReadChunkSize + 1);
    return ReadBuffer.get();
  }
  DWORD ReadCount = 0;
  bool Parking = false;
};

// One delivery of an event's handler: it lives on the delivering thread's stack and is listed in
// the core from its beginning (DeliveryIn) to its end (DeliveryOut). Running is written by the
// thread the handler runs on (a sent delivery: under Lock when it begins to run, without it when
// the handler returns) and read under Lock; that thread's own questions (the destructor's, a
// free's, Stop's) therefore see it exactly, another thread may see it end late.
struct TDelivery {
  explicit TDelivery(DWORD on) : On(on), Running(on == From) {}
  TDelivery(const TDelivery&) = delete;
  TDelivery& operator=(const TDelivery&) = delete;

  const DWORD From = GetCurrentThreadId();  // the delivering thread
  const DWORD On;                           // the thread the handler runs on
  std::atomic<bool> Running;  // the handler runs (a sent one may still wait for its thread)
};

// What happened, reported to TRequestCore::Apply.
struct TCoreEvent {
  enum TKind {
    Start,             // a Start begins the ticket; answered Refuse while a request runs
    StartEnded,        // the Start call returns (Failed: it raised)
    Opened,            // the request handle is open (Handle)
    SendIssued,        // an asynchronous send is about to be called
    CallReturned,      // ... it has returned and been checked (Ok: it answered 997)
    ReadPended,        // the pass's read answered 997: its completion comes on the lane
    Park,              // ... the pass has unwound: answers Again when it must go on at once
    ReadTaken,         // the pass goes on: answers Proceed when the read delivered its data
    Completed,         // a completion arrived for Handle (Ok, else a failure)
    ReadFailureTold,   // the failure of a pending read was reported: the pass goes on
    AuthEnded,         // the authentication path ended the request as failed
    Cleanup,           // the instance closes Ticket's request: answers the handle to close
    Closing,           // the handle's closing notification
    WorkerEnded,       // the pass over Ticket has ended (a resend's completion runs the next)
    Stop,              // Stop, Cleanup or a free asks Ticket (or the latest) to end: EndParked
    TakeParked,        // ... the asker would end the parked pass: answers ResumePass
    StopAsked,         // Stop, before the flag: marks the latest request stopped unless ended
    BodyEnded,         // a read of Ticket found the end of its body
    NotificationIn,    // a notification thread enters the instance: answered Refuse if not;
                       // ResumePass: after the callback, end the parked pass (its closing)
    NotificationOut,   // ... leaves it
    DeliveryIn,        // Delivery begins (its record listed)
    DeliveryRuns,      // ... the handler of a delivery sent to this thread is about to run (its
                       // record listed now if its sender holds the turn and did not list it):
                       // answers Gone when the instance is no longer there (nothing recorded)
    DeliveryOut,       // ... ends: answers Gone when the instance is no longer there
    FreeWanted,        // the owner thread would free the instance: answers Defer or Proceed
    EndQueued,         // the lane hands its pass's last delivery to the Owner thread without
                       // waiting for it (answered Refuse when it must be sent as the others)
    EndRuns,           // ... the owner takes the oldest queued end: answers Gone, or Proceed
                       // with its Ticket
    EndRan,            // ... it has run (or, from the lane, could not be queued): SignalClosed
    ClosingDue,        // the closing notification would signal DoneEvent: Defer while the
                       // request's end is queued (its end signals it)
    BeginDestruction,  // the destructor begins
    EndDestruction,    // the destructor ends
  };
  TCoreEvent(TKind kind, std::shared_ptr<TRequestTicket> ticket = nullptr,
             HINTERNET handle = nullptr)
      : Kind(kind), Ticket(std::move(ticket)), Handle(handle) {}

  TKind Kind;
  std::shared_ptr<TRequestTicket> Ticket = nullptr;
  HINTERNET Handle = nullptr;
  bool Ok = true;  // Completed: success; CallReturned: pending; StartEnded: did not raise
  DWORD Thread = GetCurrentThreadId();  // where it happened
  TDelivery* Delivery = nullptr;        // DeliveryIn, DeliveryRuns, DeliveryOut
  DWORD Status = 0;                     // NotificationIn: the status
  DWORD Owner = 0;                      // EndQueued: the thread the end is queued to
};

// What the caller must do, answered by Apply.
enum class TCoreAction {
  None,
  Proceed,            // go on
  Refuse,             // do not go on (a second Start; a stale notification)
  RunPass,            // this thread now holds the worker's role: run the ticket's pass here
  ResumePass,         // this thread now holds the role of the parked pass: go on with it here
  ReportSendFailure,  // the send failed: report it, signal DoneEvent
  ReportReadFailure,  // the pending read failed: report, then ReadFailureTold, signal DoneEvent
  CloseHandle,        // close the handle that Apply handed out
  EndParked,          // the pass is parked: end it here (TakeParked), or leave it to its closing
  Again,              // the pass may not park: it goes on at once
  Gone,               // the instance is gone or going: touch nothing of it
  Defer,              // the free waits until what holds it back ends; ClosingDue: the
                      // closing's signal waits for the queued end
  PostFree,           // post the deferred free now
  SignalClosed,       // do what the closing notification held back for the queued end
};

struct TCoreAnswer {
  TCoreAnswer() = default;
  TCoreAnswer(TCoreAction action, HINTERNET handle = nullptr,
              std::shared_ptr<TRequestTicket> ticket = nullptr)
      : Action(action), Handle(handle), Ticket(std::move(ticket)) {}

  TCoreAction Action = TCoreAction::None;
  HINTERNET Handle = nullptr;                // CloseHandle: the handle
  std::shared_ptr<TRequestTicket> Ticket;    // RunPass, ResumePass, Report*: the request
  std::shared_ptr<TRequestTicket> Released;  // dropped by the caller, outside the lock
};

class TRequestCore : public std::enable_shared_from_this<TRequestCore> {
 public:
  TRequestCore(TOrvane* instance, uint64_t serial);
  ~TRequestCore();
  TRequestCore(const TRequestCore&) = delete;
  TRequestCore& operator=(const TRequestCore&) = delete;

  TOrvane* const Instance;
  const uint64_t Serial;  // the instance's registration among the live ones

  // The transition function.
  TCoreAnswer Apply(const TCoreEvent& event);

  // --- Questions (each takes Lock) ---------------------------------------------------------
  bool Alive();
  // True while the ticket is the instance's latest request and the instance is alive.
  bool StillMine(const TRequestTicket& ticket);
  bool InProgress();
  // The latest ticket, or none.
  std::shared_ptr<TRequestTicket> Current();
  // A pass exists for the latest request (a thread serves it, or it is parked), or a thread
  // still serves an older one.
  bool WorkerRunning();
  // The latest request ended as failed (a worker still running it only ends now).
  bool EndedAsFailed();
  // A Stop ended the latest request before its body was read to the end.
  bool Stopped();
  bool OnWorkerThread();
  // A handler of the instance runs on this thread.
  bool InsideHandlerOnThisThread();
  // ... one that a notification thread delivers (here, or sent here and waiting for it).
  bool NotificationHandlerOnThisThread();
  // The rule of a request's state (its counters, texts and chunk): one thread writes it at a time,
  // its lane (its status callback or its pass, never both at once), the caller of a synchronous
  // request, or a thread ending its parked pass. True when no other thread works for `ticket` but
  // those waiting for a handler on this one. Checked by assertions at the writes.
  bool SoleWriterFor(const TRequestTicket* ticket);

  // --- Waits --------------------------------------------------------------------------------
  // Notification thread: a completion of `request` waits until the call it completes has been
  // checked.
  void AwaitCheck(HINTERNET request);
  // The delivery turn: one thread at a time delivers; the holder may take it again (a delivery
  // from inside a handler). Each is false when the instance is going.
  // Takes the turn and begins `delivery` (a DeliveryIn) in the same lock step.
  bool TakeTurnFor(const TCoreEvent& delivery);
  // ... and answers StillMine(ticket) in the same lock step; a turn taken for a request that is
  // no longer the instance's is given back at once (false).
  bool TakeTurnIfMine(const TRequestTicket& ticket);
  // Gives the turn back and applies `event` in one lock step (a delivery's end, the pass's park
  // or end); answers as Apply.
  TCoreAnswer GiveTurnAndApply(const TCoreEvent& event);
  void GiveTurn();
  // The calling thread holds the turn (no lock: only the holder gives it up).
  bool HoldsTurn() const {
    return TurnHolder.load(std::memory_order_relaxed) == GetCurrentThreadId();
  }
  // The holder lets the threads waiting for the turn have it first, then has it again, and
  // answers StillMine(ticket) as of then, under the same lock. With no thread waiting (looked at
  // without the lock: one that comes just now waits for the next yield) nothing of the instance
  // ran meanwhile but the holder's own deliveries, whose ends answer for it: true, no lock taken.
  bool YieldTurn(const TRequestTicket& ticket);
  // Waits, processing sent messages, until no worker (or, with notifications, no notification
  // thread either) works for the instance, other than this thread and those whose handler runs
  // on it (they wait for it, and unwind on their own when their delivery returns).
  void AwaitOtherThreads(bool notifications);
  // Start, once the new ticket is the latest: waits, processing sent messages, until no
  // notification thread let in for an older request is still writing the instance's state.
  void AwaitNotificationsWritten();

#if ORVANE_TEST_SEAMS
  // --- Tests --------------------------------------------------------------------------------
  // Runs between a library call's return and its check, where the call's completion may come.
  // Set before the request starts; never changed while it runs.
  std::function<void()> BeforeCheckForTesting;
  // Runs once DoneEvent is signalled for the closed handle: on the closing notification's thread,
  // or on the owner's after a queued end that the closing was held behind. Set while no request
  // runs.
  std::function<void()> ClosingSignalledForTesting;
  // Waits, at most `limit`, until a completion waits in AwaitCheck for its call's check.
  bool AwaitCompletionAtCheckForTesting(std::chrono::milliseconds limit);
#endif

 private:
  struct TAfterApply;  // what Apply does once Lock is released
  // Apply's step under Lock, held by the caller; FinishApply runs after its release.
  TCoreAnswer ApplyHeld(const TCoreEvent& event, TAfterApply& after);
  void FinishApply(const TCoreEvent& event, const TCoreAnswer& answer, TAfterApply& after);
  TCoreAnswer ApplyLocked(const TCoreEvent& event);
  TCoreAnswer Start(const std::shared_ptr<TRequestTicket>& ticket);
  TCoreAnswer StartEnded(TRequestTicket& ticket, bool raised);
  TCoreAnswer Completed(const TCoreEvent& event);
  TCoreAnswer CallReturned(TRequestTicket& ticket, bool pending);
  TCoreAnswer Cleanup(TRequestTicket* ticket);
  TCoreAnswer Closing(TRequestTicket& ticket);
  TCoreAnswer WorkerEnded(TRequestTicket& ticket, DWORD thread);
  TCoreAnswer Park(TRequestTicket& ticket, DWORD thread);
  TCoreAnswer ReadTaken(TRequestTicket& ticket);
  TCoreAnswer Stop(const TCoreEvent& event);
  TCoreAnswer TakeRole(TRequestTicket& ticket, DWORD thread, TCoreAction action);
  TCoreAnswer ResumeIfParked(TRequestTicket& ticket, DWORD thread);
  TCoreAnswer NotificationIn(const TCoreEvent& event);
  TCoreAnswer DeliveryOut(const TCoreEvent& event);
  TCoreAnswer FreeWanted(DWORD thread);
  TCoreAnswer EndQueued(const TCoreEvent& event);
  TCoreAnswer EndRuns(DWORD thread);
  TCoreAnswer EndRan(const TCoreEvent& event);
  TCoreAnswer ClosingDue(const TRequestTicket& ticket);
  TCoreAnswer PostFreeIfDue();
  bool InProgressLocked() const;
  template <class Counts>
  bool AnyWorkingFor(DWORD self, Counts counts) const;
  template <class Busy>
  void AwaitOwnerWake(Busy busy);
  bool TakeTurnLocked(std::unique_lock<std::mutex>& lock, DWORD self, int depth);
  bool TakeTurnHeld(std::unique_lock<std::mutex>& lock);
  // Under Lock: gives up one holding of the turn; true when it is free now (its waiters are due).
  bool GiveTurnLocked();
  // Under Lock: OwnerWake is to be set once Lock is released, if an owner wait is registered.
  void WakeOwner();
  // Sets OwnerWake when WakeOwner asked for it, with `lock` released meanwhile.
  void SignalOwnerIfDue(std::unique_lock<std::mutex>& lock);
  // Wakes the waits on Changed.
  void NotifyChanged();
  // The turn was given up: wakes one of its waiters, or all of them (`all`: the turn was yielded
  // to a chosen one, or the instance goes).
  void NotifyTurnFreed(bool all);

  // What the waits on Changed look at, besides the stop flag: Apply notifies them when it moves.
  struct TWatched {
    TInstancePhase Phase;
    const TRequestTicket* Latest;
    TRequestPhase TicketPhase;
    TRequestTicket::TKept Kept;
    HINTERNET Request;
    bool CheckPending;
    bool operator==(const TWatched&) const = default;
  };
  TWatched WatchedLocked() const;

  std::mutex Lock;
  orvane::windows::ChangeWait Changed;
  // Apart from Changed, so that each change of a request does not wake every thread queued for
  // the turn.
  orvane::windows::ChangeWait TurnFreed;
  const HANDLE OwnerWake;     // manual-reset: set when a thread stops working for the instance
  int OwnerWaits = 0;         // owner waits under way (a wait may run inside another's handler)
  bool OwnerWakeDue = false;  // WakeOwner ran: set OwnerWake once Lock is released

  TInstancePhase Phase = TInstancePhase::Alive;
  std::shared_ptr<TRequestTicket> Latest;
  enum class TRole {
    Notification,  // a notification thread in a callback
    Pass,          // the thread holding a pass's role
    End,           // the owner thread, to which the pass's last delivery is queued
  };
  struct TWorking {
    DWORD Thread;
    TRole Role;
    const TRequestTicket* Ticket;  // the request it works for
    bool operator==(const TWorking&) const = default;
  };
  std::vector<TWorking> Working;
  // The ends queued to the owner thread, oldest first (each listed in Working too, as the owner's
  // End role, from the lane's EndQueued to the owner's EndRan); held here until they have run.
  struct TQueuedEnd {
    std::shared_ptr<TRequestTicket> Ticket;
    bool Running = false;      // the owner runs it now
    bool ClosingHeld = false;  // the closing notification came: its end signals it
  };
  std::vector<TQueuedEnd> QueuedEnds;
  std::vector<TDelivery*> Deliveries;  // each on its delivering thread's stack until it ends
  int StartsUnderWay = 0;
#if ORVANE_TEST_SEAMS
  int CompletionsAtCheck = 0;  // completions waiting in AwaitCheck
#endif
  bool FreeDeferred = false;
  // Written under Lock; read without it by HoldsTurn, which is exact for the calling thread.
  std::atomic<DWORD> TurnHolder{0};
  int TurnDepth = 0;
  std::deque<DWORD> TurnQueue;  // threads waiting for the turn, in order
  // TurnQueue's length, written under Lock, read without it by the holder's YieldTurn.
  std::atomic<size_t> TurnWaiters{0};
  // A free turn goes to whichever waiter looks first (handing it on in order would wait for that
  // one thread to be scheduled each time), except after YieldTurn: then to the longest waiting.
  DWORD TurnYieldedTo = 0;
};

// A delivery under way: End ends it, and gives back the turn taken with it (TakeTurnFor) in the
// same lock step; a way out that skipped End ends them all the same.
class TDeliveryTaken {
 public:
  TDeliveryTaken(TRequestCore& core, TDelivery& delivery, bool turnTaken)
      : core_(core), delivery_(delivery), turnTaken_(turnTaken) {}
  ~TDeliveryTaken() {
    if (!ended_) Finish();
  }
  TDeliveryTaken(const TDeliveryTaken&) = delete;
  TDeliveryTaken& operator=(const TDeliveryTaken&) = delete;
  // Answers as DeliveryOut: Gone, PostFree or nothing.
  TCoreAction End() {
    ended_ = true;
    return Finish();
  }

 private:
  TCoreAction Finish() {
    return (turnTaken_ ? core_.GiveTurnAndApply(Out()) : core_.Apply(Out())).Action;
  }
  TCoreEvent Out() const {
    TCoreEvent out(TCoreEvent::DeliveryOut);
    out.Delivery = &delivery_;
    return out;
  }

  TRequestCore& core_;
  TDelivery& delivery_;
  const bool turnTaken_;
  bool ended_ = false;
};

// Thrown on a thread that returns from a delivery after its instance was destroyed, or while it
// is being destroyed: the thread unwinds without touching the instance. Only Guarded and the
// threads' entry points catch it; code of the component never writes catch (...) itself.
struct TInstanceGone {};

// Runs the body of a public method: when one of the component's handlers destroys it meanwhile,
// the method returns quietly instead of touching it.
template <class Body>
void UnlessGone(Body&& body) {
  try {
    body();
  } catch (const TInstanceGone&) {
  }
}

// Runs `body`; what it raises goes to `failed` (as the current exception), except the instance's
// end, which goes on.
template <class Body, class Failed>
void Guarded(Body&& body, Failed&& failed) {
  try {
    body();
  } catch (const TInstanceGone&) {
    throw;
  } catch (...) {
    failed();
  }
}

// Runs `body`, then `after` whether or not the body raised (what it raised goes on afterwards),
// unless the instance ended meanwhile.
template <class Body, class After>
void ThenEvenIfRaised(Body&& body, After&& after) {
  Guarded(body, [&] {
    after();
    throw;
  });
  after();
}
