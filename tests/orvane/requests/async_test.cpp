// Asynchronous requests: the worker reads the response while the owner thread keeps pumping.
#include <gtest/gtest.h>

#include <engines.h>
#include <fixtures/process_census.h>
#include <handles.h>
#include <notification_gate.h>

#include <chrono>
#include <functional>
#include <future>

#include "request_support.h"

namespace orvane_test {
namespace {

// Counts completions and errors unless a test installs its own handler. Such a handler replaces
// the counting one, so it has to raise the counter itself if the test still waits on it.
class AsyncRequest : public RequestTest {
 protected:
  AsyncRequest() {
    c->SetOnRequestComplete(complete.Event());
    c->SetOnError(errors.Event());
  }

  bool PumpUntilComplete() {
    return PumpUntil([&] { return complete.calls > 0; });
  }

  TCountingHandler complete;
  TCountingHandler errors;
  // Taken while the fixture is built, on the thread that later pumps, for comparison with a
  // handler's lastThread.
  const DWORD owner = GetCurrentThreadId();
};

TEST_F(AsyncRequest, ReadsTheBodyOnTheWorkerAndDeliversOnTheOwner) {
  const auto& nginx = fixtures::StartNginx();
  c->SetURL(NginxUrl(nginx.File(1 << 20)));
  TCountingHandler data;
  c->SetOnDataAvailable(data.Event());
  ASSERT_TRUE(c->Start(false));
  // Start returns true here although LastError is not 0: ERROR_IO_PENDING says that the request is
  // under way.
  EXPECT_EQ(c->LastError(), ERROR_IO_PENDING);
  EXPECT_TRUE(c->Busy());
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(complete.lastThread, owner);
  EXPECT_EQ(data.lastThread, owner);
  EXPECT_FALSE(c->Busy());
  EXPECT_EQ(c->StatusCode(), 200);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 1 MiB.
  EXPECT_TRUE(BodyOf(*c) == fixtures::Pattern(0, 1 << 20));
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(errors.calls, 0);
}

// A refused Start reports an error in both modes, once thrown and once as a false result, which
// makes two OnError calls. The running request is not disturbed and still delivers its six bytes.
TEST_F(AsyncRequest, SecondStartWhileRunningIsRefused) {
  c->SetURL(FaultUrl("/drip?bytes=6"));
  ASSERT_TRUE(c->Start(false));
  EXPECT_THROW(c->Start(false), EInetError);
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  c->SetRaiseExceptions(false);
  EXPECT_FALSE(c->Start(true));
  EXPECT_EQ(errors.calls, 2);
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 6));
  EXPECT_TRUE(c->StartSync());  // the other mode reopens the session
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 6));
}

// The worker waits for a read whose completion the gate holds: only the stop can end the wait.
// Without an owner form, the request's events run in place on the library's threads.
TEST_F(AsyncRequest, StopWhileWaitingForDataEndsTheRequest) {
  TOrvane component(nullptr);
  component.SetURL(FaultUrl("/drip?bytes=1000"));
  const HANDLE completed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  component.SetOnRequestComplete(TNotifyEvent([&](TObject*) { SetEvent(completed); }));
  wininet::NotificationGate gate;
  const auto read = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE, nullptr, /*skip=*/1});
  ASSERT_TRUE(component.Start(false));
  gate.AwaitHeld(read);
  component.Stop();
  EXPECT_EQ(WaitForSingleObject(completed, 20000), WAIT_OBJECT_0);
  EXPECT_FALSE(component.Busy());
  EXPECT_EQ(BodyOf(component), fixtures::Pattern(0, component.BodySize()));
  gate.Pass(read);
  EXPECT_EQ(WaitForSingleObject(component.DoneEvent(), 20000), WAIT_OBJECT_0);
  CloseHandle(completed);
}

// A request that fails while sending ends with OnError and a signalled DoneEvent but without
// OnRequestComplete, so the wait is on errors.calls; PumpUntilComplete would not see it end.
TEST_F(AsyncRequest, FailedSendIsReportedAndTheNextStartWorks) {
  c->SetURL(HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return errors.calls > 0; }));
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(complete.calls, 0);
  c->SetURL(NginxUrl(fixtures::StartNginx().File(10)));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
}

TEST_F(AsyncRequest, OnErrorOfAFailedSendCanStartTheNextRequest) {
  c->SetURL(HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"));
  const std::string next = NginxUrl(fixtures::StartNginx().File(10));
  c->SetOnError(TNotifyEvent([&](TObject*) {
    ++errors.calls;
    // Only the first failure starts another request; without this guard a failing retry would
    // start itself again and again.
    if (errors.calls > 1) return;
    c->SetURL(next);
    c->Start(false);
  }));
  ASSERT_TRUE(c->Start(false));
  // The completion comes from the request started inside OnError, since the refused one has none.
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
}

// A request started from OnRequestComplete whose send fails while that worker still delivers:
// the failure ends the request all the same, and the next Start is taken.
TEST_F(AsyncRequest, SendFailingWhileThePreviousWorkerEndsLeavesStartFree) {
  const std::string closed = HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/");
  const std::string file = NginxUrl(fixtures::StartNginx().File(10));
  c->SetURL(file);
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    // The first completion goes on to start the request that fails; the second, from the last
    // Start below, is only counted.
    if (++complete.calls > 1) return;
    c->SetURL(closed);
    c->Start(false);
    // The predicate is never true, so this keeps pumping for the given time inside the handler.
    // That lets the failed send be reported while the first completion is still being delivered.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return errors.calls > 0; }));
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_CANNOT_CONNECT);
  c->SetURL(file);
  ASSERT_TRUE(c->Start(false));
  // The first file request made one completion and the refused one adds none, so the last request
  // brings the count to 2.
  ASSERT_TRUE(PumpUntil([&] { return complete.calls > 1; }));
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
}

// What an OnError handler raises ends at the library's callback; the failed request still ends
// (a failed read releases the worker, which completes) and the next Start works at once.
TEST_F(AsyncRequest, RaisingOnErrorStillEndsTheFailedRequest) {
  // completes tells the two kinds of failure apart: a reset in the body comes after reading has
  // begun and still completes, while a refused connection fails at the send and does not.
  struct Case {
    std::string url;
    bool completes;
  };
  const Case cases[] = {{FaultUrl("/reset-mid-body"), true},
                        {HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"), false}};
  const std::string next = NginxUrl(fixtures::StartNginx().File(10));
  for (const Case& each : cases) {
    SCOPED_TRACE(each.url);
    errors.calls = 0;
    complete.calls = 0;
    c->SetURL(each.url);
    c->SetOnError(TNotifyEvent([&](TObject*) {
      ++errors.calls;
      throw Exception("handler failed");
    }));
    ASSERT_TRUE(c->Start(false));
    // int{each.completes} is 1 or 0, so the wait asks for exactly one completion after the reset
    // and none after the refusal.
    ASSERT_TRUE(
        PumpUntil([&] { return errors.calls > 0 && complete.calls == int{each.completes}; }));
    EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 5000), WAIT_OBJECT_0);
    // The counting handler goes back in before the next request, so that an error there would be
    // counted and not raise again.
    c->SetOnError(errors.Event());
    c->SetURL(next);
    // The reset case has already counted a completion, and with that left in place
    // PumpUntilComplete would return before the next request ends.
    complete.calls = 0;
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntilComplete());
    EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
  }
}

TEST_F(AsyncRequest, ReadFailureReleasesTheWorkerAndCompletes) {
  c->SetURL(FaultUrl("/reset-mid-body"));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_CONNECTION_RESET);
  EXPECT_FALSE(c->Busy());
}

// What the process holds: threads and descriptors, kernel handles, internet handles.
struct THoldings {
  fixtures::Census census = fixtures::TakeCensus();
  DWORD handles = ProcessHandles();
  size_t internetHandles = wininet::HandleTable::Instance().Count();

  static DWORD ProcessHandles() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
  }
};

// The request handle of the next request sent; with it, a catch that marks its closing, the
// library's last notification of the request. The send's notification is held until the catch is
// armed, so the request cannot close before it.
wininet::NotificationGate::Catch CatchClosingOfNextRequest(wininet::NotificationGate& gate,
                                                           const std::function<void()>& start) {
  const auto sent = gate.Arm({INTERNET_STATUS_REQUEST_SENT, nullptr, 0, /*hold=*/true});
  start();
  const HINTERNET request = gate.AwaitHeld(sent);
  const auto closing = gate.Arm({INTERNET_STATUS_HANDLE_CLOSING, request, 0, /*hold=*/false});
  gate.Release(sent);
  return closing;
}

// Destroyed while its worker waits for the body, the instance delivers nothing more; once its
// request's closing notification has come, the process holds nothing it did not hold before.
TEST_F(AsyncRequest, DestroyingDuringARequestNeitherHangsNorLeaks) {
  wininet::NotificationGate gate;
  // The fixture's instance makes what lives as long as the process (engine, relay window,
  // notification threads, the closed port) and goes before the census; a new one is destroyed
  // mid-request.
  c->SetURL(HttpbinUrl("/get"));
  const auto warmed = CatchClosingOfNextRequest(gate, [&] { ASSERT_TRUE(c->Start(false)); });
  ASSERT_TRUE(PumpUntilComplete());
  delete c;
  gate.AwaitPassed(warmed);
  wininet::AwaitEnginesCaughtUpForTesting();
  const THoldings before;
  c = new TOrvane(&form);
  c->SetOnRequestComplete(complete.Event());
  c->SetOnError(errors.Event());
  complete.calls = 0;
  c->SetURL(HttpbinUrl("/drip?numbytes=1000&duration=20"));
  TCountingHandler data;
  c->SetOnDataAvailable(data.Event());
  const auto closing = CatchClosingOfNextRequest(gate, [&] { ASSERT_TRUE(c->Start(false)); });
  ASSERT_TRUE(PumpUntil([&] { return data.calls > 0; }));
  const int deliveredBefore = data.calls;
  delete c;
  EXPECT_EQ(form.ComponentCount(), 0);
  gate.AwaitPassed(closing);
  wininet::AwaitEnginesCaughtUpForTesting();
  Application->ProcessMessages();
  // Nothing is delivered once destruction has begun, OnRequestComplete included.
  EXPECT_EQ(data.calls, deliveredBefore);
  EXPECT_EQ(complete.calls, 0);
  EXPECT_EQ(errors.calls, 0);
  EXPECT_EQ(fixtures::Leftovers(before.census, "inet-notify", 5000), "");
  const THoldings after;
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_EQ(after.internetHandles, before.internetHandles);
}

TEST_F(AsyncRequest, DestroyingFromTheWorkersOwnDeliveryUnwindsIt) {
  c->SetURL(FaultUrl("/drip?bytes=1000"));
  int deliveries = 0;
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    ++deliveries;
    // c dangles from here on, so the rest of the test looks at the form and its own counters
    // alone.
    delete c;
  }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  // The worker unwinds without delivering anything more.
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(complete.calls, 0);
  EXPECT_EQ(errors.calls, 0);
}

// Destroyed from a progress event, the instance cannot wait for its request's closing
// notification, which arrives later; the instance created next, usually at the same address,
// must not take it (with FreeOnTerminate it would be destroyed by it).
TEST_F(AsyncRequest, ALateNotificationOfADestroyedInstanceSparesItsSuccessor) {
  c->SetURL(FaultUrl("/drip?bytes=1000"));
  TOrvane* successor = nullptr;
  c->SetOnResponseReceived(TNotifyEvent([&](TObject*) {
    delete c;
    successor = new TOrvane(&form);
    successor->SetFreeOnTerminate(true);
  }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return successor != nullptr; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  // Had the successor taken the late notification, FreeOnTerminate would have destroyed it and the
  // count would be 0.
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(complete.calls, 0);
}

TEST_F(AsyncRequest, FreeOnTerminateDestroysAfterOnRequestComplete) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(100)));
  c->SetFreeOnTerminate(true);
  ASSERT_TRUE(c->Start(false));
  // The instance is gone once this returns, so the check after it reads the fixture's counter and
  // not c.
  ASSERT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
  EXPECT_EQ(complete.calls, 1);
}

// The lane hands OnRequestComplete to the owner thread and goes on without waiting for it.
class QueuedEnd : public AsyncRequest {
 protected:
  // Starts a small request and waits, running none of this thread's messages, until its lane has
  // gone past the request handle's closing: OnRequestComplete then waits in this thread's queue,
  // and the closing's DoneEvent waits for it. A lane that waited for the owner would never get
  // there.
  void StartAndQueueTheEnd() {
    c->SetURL(NginxUrl(fixtures::StartNginx().File(100)));
    wininet::NotificationGate gate;
    const auto closing = gate.Arm({INTERNET_STATUS_HANDLE_CLOSING});
    ASSERT_TRUE(c->Start(false));
    auto passed = std::async(std::launch::async, [&] {
      gate.AwaitHeld(closing);
      gate.Pass(closing);
    });
    const auto ready = [&](std::chrono::seconds limit) {
      return passed.wait_for(limit) == std::future_status::ready;
    };
    const bool went = ready(std::chrono::seconds(20));
    if (!went) PumpUntil([&] { return ready(std::chrono::seconds(0)); });  // lets the gate go
    ASSERT_TRUE(went) << "the lane waits for the owner thread";
    EXPECT_EQ(complete.calls, 0);
    EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_TIMEOUT);
  }
};

TEST_F(QueuedEnd, RunsOnTheOwnerBeforeDoneEvent) {
  bool doneAtHandler = true;
  complete.action = [&](TObject*) {
    doneAtHandler = WaitForSingleObject(c->DoneEvent(), 0) == WAIT_OBJECT_0;
  };
  ASSERT_NO_FATAL_FAILURE(StartAndQueueTheEnd());
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_EQ(complete.lastThread, owner);
  EXPECT_FALSE(doneAtHandler);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_OBJECT_0);
  EXPECT_FALSE(c->Busy());
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 100));
}

TEST_F(QueuedEnd, AComponentDestroyedMeanwhileRunsNoHandler) {
  ASSERT_NO_FATAL_FAILURE(StartAndQueueTheEnd());
  delete c;
  Application->ProcessMessages();  // the queued end finds no instance
  EXPECT_EQ(complete.calls, 0);
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(QueuedEnd, AStartFromItsHandlerRunsTheNextRequest) {
  const std::string next = NginxUrl(fixtures::StartNginx().File(10));
  complete.action = [&](TObject*) {
    if (complete.calls > 1) return;
    c->SetURL(next);
    EXPECT_TRUE(c->Start(false));
  };
  ASSERT_NO_FATAL_FAILURE(StartAndQueueTheEnd());
  ASSERT_TRUE(PumpUntil([&] { return complete.calls == 2; }));
  EXPECT_EQ(complete.lastThread, owner);
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
  EXPECT_EQ(errors.calls, 0);
}

// The free waits for the handler, raising or not: the closing it was held behind posts it.
TEST_F(QueuedEnd, FreeOnTerminateFreesAfterItsHandler) {
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raising" : "returning");
    c = new TOrvane(&form);
    c->SetOnRequestComplete(complete.Event());
    c->SetFreeOnTerminate(true);
    complete.calls = 0;
    int componentsAtHandler = -1;
    complete.action = [&](TObject*) {
      componentsAtHandler = form.ComponentCount();
      if (raise) throw Exception("handler failed");
    };
    ASSERT_NO_FATAL_FAILURE(StartAndQueueTheEnd());
    ASSERT_TRUE(PumpUntil([&] { return form.ComponentCount() == 1; }));
    EXPECT_EQ(complete.calls, 1);
    EXPECT_EQ(componentsAtHandler, 2);
  }
}

TEST_F(AsyncRequest, StopFromTheOwnerReleasesAWorkerWaitingForData) {
  c->SetURL(FaultUrl("/drip?bytes=1000"));
  wininet::NotificationGate gate;
  const auto read = gate.Arm({INTERNET_STATUS_REQUEST_COMPLETE, nullptr, /*skip=*/1});
  ASSERT_TRUE(c->Start(false));
  gate.AwaitHeld(read);  // the worker waits for this read, which nothing else completes
  c->Stop();
  ASSERT_TRUE(PumpUntilComplete());
  EXPECT_FALSE(c->Busy());
  EXPECT_TRUE(c->Stopped());
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, c->BodySize()));
  gate.Pass(read);
}

}  // namespace
}  // namespace orvane_test
