// Stop: a request it cut short is told from one that read its whole body, in both modes.
#include <gtest/gtest.h>

#include "request_support.h"

namespace orvane_test {
namespace {

class OrvaneStop : public RequestTest, public ::testing::WithParamInterface<bool> {
 protected:
  OrvaneStop() { c->SetOnRequestComplete(complete.Event()); }

  bool Run() {
    const int before = complete.calls;
    if (GetParam()) return c->StartSync();
    return c->Start(false) && PumpUntil([&] { return complete.calls > before; });
  }

  TCountingHandler complete;
};

// Stop from OnDataAvailable used to leave no trace: StartSync True, LastError 0, Success True
// with 114,688 of 52,428,800 bytes, as after a whole body.
TEST_P(OrvaneStop, StoppedTellsACutBodyFromAWholeOne) {
  constexpr uint64_t size = 50 << 20;
  c->SetURL(NginxUrl(fixtures::StartNginx().File(size)));
  struct Case {
    const char* name;
    bool stopInData;
    bool stopInComplete;
    bool stopped;
  };
  const Case cases[] = {
      {"stop from OnDataAvailable", true, false, true},
      {"no stop, after a stopped request", false, false, false},
      {"stop from OnRequestComplete", false, true, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    bool stopAsked = false;
    c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
      if (each.stopInData && !stopAsked) c->Stop();
      stopAsked = each.stopInData;
    }));
    complete.action = [&](TObject*) {
      if (each.stopInComplete) c->Stop();
    };
    const int before = complete.calls;
    ASSERT_TRUE(Run());
    EXPECT_EQ(c->Stopped(), each.stopped);
    EXPECT_EQ(complete.calls, before + 1) << "the events are kept";
    EXPECT_EQ(c->LastError(), 0u);
    EXPECT_EQ(c->BodySize() < size, each.stopped);
    EXPECT_EQ(static_cast<uint64_t>(c->ResponseBody()->Size()), c->BodySize());
    EXPECT_FALSE(c->Busy());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OrvaneStop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sync" : "Async"; });

// No reader ever runs: Stop itself ends the request.
TEST_F(RequestTest, AStopBeforeTheResponseCountsAsStopped) {
  c->SetURL(FaultUrl("/never-answer"));
  ASSERT_TRUE(c->Start(false));
  c->Stop();
  EXPECT_FALSE(c->Busy());
  EXPECT_TRUE(c->Stopped());
}

}  // namespace
}  // namespace orvane_test
