// Orders between the library's threads and the component's, made by holding a chosen
// notification at the internet layer's test gate until the test has acted: late notifications of
// a request that was cleaned up or superseded, notifications that come after a destruction, a
// handler of a notification thread that starts the next request while the old worker runs, and a
// completion that comes before its call is checked.
#include <gtest/gtest.h>

#include <notification_gate.h>
#include <atomic>
#include <chrono>

#include "request_support.h"
#include "uOrvane/internals.h"

namespace orvane_test {
namespace {

using wininet::NotificationGate;

// Processes messages until `event` is set; false after the time-out (a hang).
bool PumpUntilSet(HANDLE event) {
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, 30000, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_TIMEOUT) return false;
    Application->ProcessMessages();
  }
}

// Counts a handler's calls and sets an event at each.
struct TSignallingHandler : TCountingHandler {
  TSignallingHandler() : called(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TSignallingHandler() { CloseHandle(called); }
  TNotifyEvent Event() {
    return TNotifyEvent([this](TObject*) {
      ++calls;
      SetEvent(called);
    });
  }
  const HANDLE called;
};

// Owned by a component: sets its event when the component destroys it.
struct TDestructionSignal : TComponent {
  TDestructionSignal(TComponent* owner, HANDLE event) : TComponent(owner), event(event) {}
  ~TDestructionSignal() override { SetEvent(event); }
  const HANDLE event;
};

class Interleaving : public RequestTest {
 protected:
  Interleaving() {
    c->SetOnRequestComplete(complete.Event());
    c->SetOnError(errors.Event());
  }
  std::string Drip(int bytes) { return FaultUrl("/drip?bytes=" + std::to_string(bytes)); }

  NotificationGate gate;
  TSignallingHandler complete;
  TSignallingHandler errors;
};

// A notification of a request held until the request was cleaned up (and, but for the last
// case, the next one started) changes nothing when it comes: no progress counted against the next
// request, no failure reported against it, no completion taken as its own or as one that starts
// a worker.
TEST_F(Interleaving, LateNotificationOfACleanedUpRequestLeavesTheNextAlone) {
  struct Case {
    const char* name;
    std::string url;
    DWORD held;
    bool next;
  };
  const Case cases[] = {
      {"progress", Drip(20), INTERNET_STATUS_RESPONSE_RECEIVED, true},
      {"failed send", HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"),
       INTERNET_STATUS_REQUEST_COMPLETE, true},
      {"sent", Drip(3), INTERNET_STATUS_REQUEST_COMPLETE, true},
      {"sent, then stopped", Drip(3), INTERNET_STATUS_REQUEST_COMPLETE, false},
  };
  c->SetURL(Drip(3));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntilSet(complete.called));
  const DWORD undisturbed = c->TotalBytesReceived();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto held = gate.Arm({test.held});
    c->SetURL(test.url);
    ASSERT_TRUE(c->Start(false));
    gate.AwaitHeld(held);
    c->Stop();
    c->Cleanup();
    complete.calls = 0;
    errors.calls = 0;
    ResetEvent(complete.called);
    if (test.next) {
      c->SetURL(Drip(3));
      ASSERT_TRUE(c->Start(false));
    }
    gate.Pass(held);
    if (test.next) {
      ASSERT_TRUE(PumpUntilSet(complete.called));
      EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 3));
      EXPECT_EQ(c->TotalBytesReceived(), undisturbed);
      EXPECT_EQ(c->LastError(), 0u);
    }
    c->Cleanup();  // waits for a worker, had the late completion started one
    EXPECT_EQ(complete.calls, test.next ? 1 : 0);
    EXPECT_EQ(errors.calls, 0);
  }
}

// After a destruction, the held notifications of its request (a completion, the closing that
// the destruction itself causes) find the request's ticket, never the freed instance. The next
// instance is built in the same memory, so a notification let in would write its state and
// signal its DoneEvent.
TEST_F(Interleaving, NotificationsAfterTheDestructionFindNoInstance) {
  alignas(TOrvane) unsigned char memory[sizeof(TOrvane)];
  for (const DWORD status : {INTERNET_STATUS_REQUEST_COMPLETE, INTERNET_STATUS_HANDLE_CLOSING}) {
    SCOPED_TRACE(status);
    auto* component = new (memory) TOrvane(nullptr);
    component->SetFreeOnTerminate(true);
    component->SetOnRequestComplete(complete.Event());
    component->SetURL(Drip(20));
    const auto completion = gate.Arm(
        {INTERNET_STATUS_REQUEST_COMPLETE, nullptr, 0, status == INTERNET_STATUS_REQUEST_COMPLETE});
    // The send's notification is held until the closing's catch is armed.
    const auto sent = gate.Arm({INTERNET_STATUS_REQUEST_SENT, nullptr, 0, /*hold=*/true});
    ASSERT_TRUE(component->Start(false));
    const HINTERNET request = gate.AwaitHeld(sent);
    const auto closing = gate.Arm(
        {INTERNET_STATUS_HANDLE_CLOSING, request, 0, status == INTERNET_STATUS_HANDLE_CLOSING});
    gate.Release(sent);
    const auto held = status == INTERNET_STATUS_REQUEST_COMPLETE ? completion : closing;
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) gate.AwaitHeld(held);
    component->~TOrvane();
    auto* successor = new (memory) TOrvane(nullptr);
    gate.AwaitHeld(held);
    gate.Pass(held);
    gate.AwaitPassed(closing);
    Application->ProcessMessages();
    EXPECT_EQ(successor->StatusInfo(), nullptr);
    EXPECT_EQ(WaitForSingleObject(successor->DoneEvent(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(complete.calls, 0);
    successor->~TOrvane();
  }
}

// With FreeOnTerminate, the closing of a finished request held until the next one was sent posts
// a free that must wait for that request (its send's completion is held meanwhile, so no worker
// keeps the free waiting).
TEST_F(Interleaving, LateClosingOfTheFinishedRequestFreesAfterTheNextOne) {
  c->SetFreeOnTerminate(true);
  c->SetURL(Drip(2));
  const auto closing = gate.Arm({INTERNET_STATUS_HANDLE_CLOSING});
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntilSet(complete.called));
  gate.AwaitHeld(closing);
  ResetEvent(complete.called);
  const auto sent = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE});
  c->SetURL(Drip(3));
  ASSERT_TRUE(c->Start(false));
  gate.AwaitHeld(sent);
  gate.Pass(closing);
  Application->ProcessMessages();  // the free it posted
  ASSERT_EQ(form.ComponentCount(), 1) << "freed during the next request";
  const HANDLE freed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  new TDestructionSignal(c, freed);
  std::string body;
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) { body = BodyOf(*c); }));
  gate.Pass(sent);
  EXPECT_TRUE(PumpUntilSet(freed));
  EXPECT_EQ(body, fixtures::Pattern(0, 3));
  CloseHandle(freed);
}

// A handler delivered for a notification thread cleans up the request and starts the next one
// while the old worker is inside its read loop (a read's completion was held until then): the
// old worker leaves the new request alone and reports nothing.
TEST_F(Interleaving, NotificationHandlerStartingTheNextRequestWhileTheOldWorkerReads) {
  const std::string next = Drip(3);
  c->SetURL(Drip(20));
  bool reading = false;
  c->SetOnResponseReceived(TNotifyEvent([&](TObject*) {
    if (!reading || c->URL() == next) return;
    c->Cleanup();
    c->SetURL(next);
    EXPECT_TRUE(c->Start(false));
  }));
  const auto read = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE, nullptr, /*skip=*/1});
  ASSERT_TRUE(c->Start(false));
  gate.AwaitHeld(read);
  reading = true;
  gate.Pass(read);
  ASSERT_TRUE(PumpUntilSet(complete.called));
  EXPECT_EQ(c->URL(), next);
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 3));
  c->Cleanup();
  EXPECT_EQ(complete.calls, 1);
  EXPECT_EQ(errors.calls, 0);
}

// A send's completion that comes after the call has returned and before it is checked waits for
// the check, so the pending code the check records never overwrites the completion's failure.
TEST_F(Interleaving, CompletionBeforeItsCallIsCheckedWaitsForTheCheck) {
  using namespace std::chrono_literals;
  c->SetRaiseExceptions(false);
  c->SetURL(HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"));
  const auto completion = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE});
  TRequestCore& core = TOrvaneInternals::Core(*c);
  std::atomic<bool> checked{false};
  core.BeforeCheckForTesting = [&] {
    if (checked.exchange(true)) return;
    gate.AwaitHeld(completion);
    gate.Release(completion);
    EXPECT_TRUE(core.AwaitCompletionAtCheckForTesting(30s)) << "the completion went on unchecked";
  };
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntilSet(errors.called));
  EXPECT_TRUE(checked);
  EXPECT_EQ(c->LastError(), DWORD{ERROR_INTERNET_CANNOT_CONNECT});
  EXPECT_EQ(errors.calls, 1);
}

}  // namespace
}  // namespace orvane_test
