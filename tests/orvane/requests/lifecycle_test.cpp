// How a component's life ends around its requests: frees during a request, FreeOnTerminate
// after failures, sessions opened again, and what a finished request leaves in LastError.
#include <gtest/gtest.h>

#include <handles.h>

#include "request_support.h"

namespace orvane_test {
namespace {

// A body of a thousand bytes, one every 50 ms: fifty seconds in all.
const char kSlowBody[] = "/drip?bytes=1000";

TEST_F(RequestTest, PostFreeDuringAnAsynchronousRequestStopsItFirst) {
  c->SetURL(FaultUrl(kSlowBody));
  TCountingHandler data;
  data.action = [&](TObject*) {
    if (data.calls == 1) c->PostFree();
  };
  c->SetOnDataAvailable(data.Event());
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
  EXPECT_LE(data.calls, 2);  // not the whole body before the free
}

// Owned by a component: sets its event when the component destroys it.
struct TDestructionSignal : TComponent {
  TDestructionSignal(TComponent* owner, HANDLE event) : TComponent(owner), event(event) {}
  ~TDestructionSignal() override { SetEvent(event); }
  const HANDLE event;
};

// Processes messages until `event` is set; false when it has not come within the bound.
bool PumpUntilSet(HANDLE event, DWORD boundMs) {
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, boundMs, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_TIMEOUT) return false;
    Application->ProcessMessages();
  }
}

// Fire-and-forget components leave nothing behind, whether or not their request got a body.
TEST_F(RequestTest, FreeOnTerminateFreesAfterARequestThatFailedBeforeItsBody) {
  struct Case {
    const char* name;
    std::string url;
    int32_t authRetries;
    bool sync;
  };
  const Case cases[] = {
      {"refused", HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"), 3, false},
      {"refused, synchronous", HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"), 3, true},
      {"bad response", FaultUrl("/garbage-status"), 3, false},
      {"authentication ended", HttpbinUrl("/status/401"), 0, false},
      {"authentication ended, synchronous", HttpbinUrl("/status/401"), 0, true},
  };
  const size_t handlesBefore = wininet::HandleTable::Instance().Count();
  const HANDLE freed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ResetEvent(freed);
    auto* component = new TOrvane(&form);
    new TDestructionSignal(component, freed);
    component->SetRaiseExceptions(false);
    component->SetFreeOnTerminate(true);
    component->SetAuthRetries(each.authRetries);
    TCountingHandler errors;
    component->SetOnError(errors.Event());
    component->SetURL(each.url);
    component->Start(each.sync);
    // The bound matters only when the free never comes.
    ASSERT_TRUE(PumpUntilSet(freed, 10000)) << "not freed";
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(errors.calls, 1);
  }
  CloseHandle(freed);
  delete c;
  EXPECT_EQ(wininet::HandleTable::Instance().Count(), handlesBefore);
}

TEST_F(RequestTest, InitializeWithASessionOpenClosesItFirst) {
  const size_t before = wininet::HandleTable::Instance().Count();
  c->Initialize();
  c->Initialize();
  c->Initialize();
  EXPECT_EQ(wininet::HandleTable::Instance().Count(), before + 1);
  delete c;
  EXPECT_EQ(wininet::HandleTable::Instance().Count(), before);
}

// Each read of a slow body goes pending, the last one too, before it finds the end.
TEST_F(RequestTest, ASuccessfulRequestWhoseLastReadWentPendingLeavesNoError) {
  c->SetURL(FaultUrl("/drip?bytes=3"));
  TCountingHandler complete;
  c->SetOnRequestComplete(complete.Event());
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return complete.calls > 0; }));
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 3));
  EXPECT_EQ(c->LastError(), ERROR_SUCCESS);
}

}  // namespace
}  // namespace orvane_test
