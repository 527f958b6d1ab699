// Calls into the component from its own handlers (its destruction included), and from the owner
// thread while an asynchronous request runs: nothing hangs, crashes or takes another request's
// state.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <tuple>

#include "request_support.h"

namespace orvane_test {
namespace {

// A synchronous request whose OnRequestComplete starts an asynchronous one: that one still runs
// when StartSync returns, so a further Start is refused. (LastError is not compared: the running
// request's lane writes it too, as each of its calls returns.)
TEST_F(RequestTest, AsynchronousStartFromASynchronousRequestKeepsItsMark) {
  const std::string file = NginxUrl(fixtures::StartNginx().File(10));
  int completes = 0;
  c->SetURL(file);
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    if (++completes > 1) return;
    c->SetURL(FaultUrl("/drip?bytes=40"));
    EXPECT_TRUE(c->Start(false));
  }));
  c->StartSync();
  EXPECT_TRUE(c->Busy());
  try {
    c->Start(false);
    ADD_FAILURE() << "a Start was taken while a request runs";
  } catch (const EInetError& refused) {
    EXPECT_EQ(refused.Message(), "The handle is not in a state that allows this call.\r\n");
  }
  c->Stop();
  EXPECT_TRUE(PumpUntil([&] { return !c->Busy(); }));
}

// UnInitialize from a handler that a notification thread delivers, while the worker waits for
// its turn to deliver the next chunk: the worker is told to stop and ends after the handler.
TEST_F(RequestTest, UnInitializeFromAProgressHandlerLetsTheWorkerEnd) {
  c->SetURL(FaultUrl("/drip?bytes=60"));
  int chunks = 0;
  bool uninitialized = false;
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    ++chunks;
    Sleep(120);  // the next bytes arrive meanwhile: their notification waits for the turn
  }));
  c->SetOnResponseReceived(TNotifyEvent([&](TObject*) {
    if (chunks < 2 || uninitialized) return;
    uninitialized = true;
    Sleep(120);  // the worker reads buffered bytes and waits for the turn
    c->UnInitialize();
  }));
  ASSERT_TRUE(c->Start(false));
  EXPECT_TRUE(PumpUntil([&] { return uninitialized && !c->Busy(); }, std::chrono::seconds(20)));
}

// Blocks, without processing it, until a message waits in this thread's queue (the worker's next
// delivery, sent while the owner is busy elsewhere).
bool AwaitQueuedMessage() {
  pollfd queue{GetQueueFileDescriptor(), POLLIN, 0};
  return poll(&queue, 1, 10000) == 1;
}

// Cleanup from the owner stops the worker first, whether it waits for a read or its next
// delivery is already sent to the owner (that handler then runs inside Cleanup, and nothing of the
// old request comes afterwards); the next request is read in full.
TEST_F(RequestTest, CleanupDuringAnAsynchronousReadSparesTheNextRequest) {
  for (const bool deliverySent : {false, true}) {
    SCOPED_TRACE(deliverySent ? "delivery sent" : "waiting for a read");
    auto* c = new TOrvane(&form);  // the form frees it when an assertion ends the test
    c->SetURL(FaultUrl("/drip?bytes=1000"));
    TCountingHandler data, complete;
    c->SetOnDataAvailable(data.Event());
    c->SetOnRequestComplete(complete.Event());
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return data.calls > 0; }));
    if (deliverySent) {
      ASSERT_TRUE(AwaitQueuedMessage());
    }
    c->Cleanup();
    EXPECT_FALSE(c->Busy());
    const int completedBefore = complete.calls;
    c->SetURL(NginxUrl(fixtures::StartNginx().File(10)));
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls > completedBefore; }));
    EXPECT_EQ(complete.calls, completedBefore + 1);
    EXPECT_EQ(c->StatusCode(), 200);
    EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
    delete c;
  }
}

// FreeOnTerminate: the free posted when the request handle closes waits for the
// OnRequestComplete handler, even one that processes messages.
TEST_F(RequestTest, FreeOnTerminateWaitsForAnOnRequestCompleteThatPumps) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(100)));
  c->SetFreeOnTerminate(true);
  bool aliveAfterPumping = false;
  bool ran = false;
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    Sleep(100);  // the closing notification has posted the free by now
    Application->ProcessMessages();
    aliveAfterPumping = form.ComponentCount() == 1;
    ran = true;
  }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
  EXPECT_TRUE(aliveAfterPumping);
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
}

// FreeOnTerminate with an OnRequestComplete handler that destroys the component itself: the
// posted free then finds nothing to destroy.
TEST_F(RequestTest, FreeOnTerminateWithAHandlerThatDestroysTheComponent) {
  const std::string url = NginxUrl(fixtures::StartNginx().File(100));
  for (int i = 0; i < 10; ++i) {
    auto* doomed = new TOrvane(&form);
    doomed->SetURL(url);
    doomed->SetFreeOnTerminate(true);
    bool ran = false;
    doomed->SetOnRequestComplete(TNotifyEvent([&ran, doomed](TObject*) {
      ran = true;
      delete doomed;
    }));
    ASSERT_TRUE(doomed->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return ran; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    ASSERT_EQ(form.ComponentCount(), 1);  // the fixture's own component
  }
}

TEST_F(RequestTest, DestroyingFromHandlersOfASynchronousRequestIsSafe) {
  const std::string url = NginxUrl(fixtures::StartNginx().File(40000));
  const std::function<void(TOrvane&, TNotifyEvent)> bindings[] = {
      [](TOrvane& o, TNotifyEvent e) { o.SetOnRequestSent(e); },
      [](TOrvane& o, TNotifyEvent e) { o.SetOnResponseReceived(e); },
      [](TOrvane& o, TNotifyEvent e) { o.SetOnDataAvailable(e); },
      [](TOrvane& o, TNotifyEvent e) { o.SetOnRequestComplete(e); },
  };
  for (const auto& bind : bindings) {
    auto* doomed = new TOrvane(&form);
    doomed->SetURL(url);
    bind(*doomed, TNotifyEvent([doomed](TObject*) { delete doomed; }));
    EXPECT_FALSE(doomed->StartSync());
    EXPECT_EQ(form.ComponentCount(), 1);  // only the fixture's own component is left
  }
}

TEST_F(RequestTest, DestroyingFromOnErrorInsideASetterIsSafe) {
  auto* doomed = new TOrvane(&form);
  doomed->SetOnError(TNotifyEvent([doomed](TObject*) { delete doomed; }));
  doomed->SetHostName("");
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(RequestTest, FreeOnTerminateWaitsForASynchronousStartThatPumpsMessages) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(100)));
  c->SetFreeOnTerminate(true);
  TCountingHandler complete;
  complete.action = [](TObject*) { Application->ProcessMessages(); };
  c->SetOnRequestComplete(complete.Event());
  EXPECT_TRUE(c->StartSync());  // the component is still alive here
  EXPECT_EQ(complete.calls, 1);
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
}

// A handler that ends the request and starts the next one, with events delivered on the owner
// thread and on the library's threads: the next request completes once, with its own body, and
// nothing more of the first one is reported.
enum class RestartFrom { kOnError, kOnDataAvailable, kOnRequestComplete };

struct RestartCase {
  const char* name;
  const char* path;  // of the first request, on the fault server
  RestartFrom from;
  bool slowReader;       // OnDataAvailable sleeps: the failure is known at the next read
  bool raiseAfterwards;  // the restarting handler raises once it has started the next request
  bool freeOnTerminate;
};

class RestartFromAHandler : public RequestTest,
                            public ::testing::WithParamInterface<std::tuple<RestartCase, bool>> {};

TEST_P(RestartFromAHandler, TheNextRequestCompletesOnceWithItsOwnBody) {
  const auto& [each, synchronize] = GetParam();
  const std::string next = NginxUrl(fixtures::StartNginx().File(10));
  c->SetSynchronizeEvents(synchronize);
  c->SetRaiseExceptions(false);
  c->SetFreeOnTerminate(each.freeOnTerminate);
  c->SetURL(FaultUrl(each.path));
  std::atomic<int> restarts = 0;
  std::atomic<int> nextCompletions = 0;
  std::string nextBody;
  const auto restartFrom = [&](RestartFrom from) {
    if (from != each.from || restarts++ > 0) return;
    c->Cleanup();
    c->SetURL(next);
    c->Start(false);
    if (each.raiseAfterwards) throw Exception("handler failed");
  };
  c->SetOnError(TNotifyEvent([&](TObject*) { restartFrom(RestartFrom::kOnError); }));
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    if (each.slowReader && restarts == 0) Sleep(300);
    restartFrom(RestartFrom::kOnDataAvailable);
  }));
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    if (restarts == 0) return restartFrom(RestartFrom::kOnRequestComplete);
    nextBody = BodyOf(*c);
    ++nextCompletions;
  }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return nextCompletions > 0; }));
  EXPECT_EQ(nextBody, fixtures::Pattern(0, 10));
  if (each.freeOnTerminate) {
    EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
  } else {
    EXPECT_TRUE(PumpUntil([&] { return !c->Busy(); }));
  }
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(nextCompletions, 1);
}

const RestartCase kRestartCases[] = {
    {"FromOnErrorOfAReadFailingAtOnce", "/reset-mid-body", RestartFrom::kOnError, true, false,
     false},
    {"FromOnErrorOfAPendingRead", "/reset-mid-body", RestartFrom::kOnError, false, false, false},
    {"FromOnDataAvailable", "/drip?bytes=1000", RestartFrom::kOnDataAvailable, false, false, false},
    {"FromOnRequestCompleteThenRaising", "/drip?bytes=3", RestartFrom::kOnRequestComplete, false,
     true, false},
    {"FromOnRequestCompleteWhileFreeing", "/drip?bytes=3", RestartFrom::kOnRequestComplete, false,
     false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestartFromAHandler,
                         ::testing::Combine(::testing::ValuesIn(kRestartCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "OnTheOwner" : "OnTheLibrarysThreads");
                         });

// PostFree while a request is under way destroys the instance; only FreeOnTerminate waits for
// a request that OnRequestComplete started.
TEST_F(RequestTest, PostFreeDuringARequestDestroysTheInstance) {
  c->SetURL(FaultUrl("/drip?bytes=3"));
  ASSERT_TRUE(c->Start(false));
  c->PostFree();
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
}

// A free asked for while a handler runs in place comes when the handler ends, even by raising.
TEST_F(RequestTest, AFreeDeferredByARaisingHandlerStillComes) {
  c->SetRaiseExceptions(false);
  c->SetOnError(TNotifyEvent([&](TObject*) {
    c->PostFree();
    Application->ProcessMessages();
    throw Exception("handler failed");
  }));
  EXPECT_THROW(c->SetURL("http://host:notaport/"), Exception);
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
}

}  // namespace
}  // namespace orvane_test
