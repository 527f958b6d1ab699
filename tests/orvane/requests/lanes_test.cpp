// Each asynchronous request runs on its own lane: its status callback and its pass never run at
// once, so handlers read the request's state while nothing writes it, and a lane whose handler
// blocks holds up no other request's lane.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "request_support.h"

namespace orvane_test {
namespace {

// What a handler can read of the request's state.
struct TSnapshot {
  uint64_t bytesSent, bytesReceived, totalBytesReceived, bodySize;
  int64_t chunkPosition;
  DWORD chunkSize;
  int32_t statusCode;
  std::string serverAddress, redirectUrl;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot SnapshotOf(const TOrvane& c) {
  return {c.BytesSent(),  c.BytesReceived(), c.TotalBytesReceived(),
          c.BodySize(),   c.ChunkPosition(), c.ChunkSize(),
          c.StatusCode(), c.ServerAddress(), c.RedirectUrl()};
}

// Every handler reads every counter and text at its start and again at its end (OnDataAvailable
// after a short pause, as a handler that does some work): nothing may change them meanwhile, and
// OnResponseReceived has reported the bytes of each chunk before OnDataAvailable hands it on. A
// notification thread that wrote the counters while a handler of the worker ran, and a worker that
// read bytes whose notification had not come yet, broke this on every run.
TEST_F(RequestTest, HandlersReadTheRequestsStateWhileNothingWritesIt) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(8 << 20)));
  int changed = 0, unreported = 0, chunks = 0, completions = 0;
  uint64_t reported = 0;  // TotalBytesReceived as the latest OnResponseReceived saw it
  const auto reading = [&](bool chunk) {
    return TNotifyEvent([this, &changed, &unreported, &chunks, &reported, chunk](TObject*) {
      const TSnapshot before = SnapshotOf(*c);
      if (chunk) {
        ++chunks;
        if (c->BodySize() > reported) ++unreported;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (!(SnapshotOf(*c) == before)) ++changed;
    });
  };
  TOrvane& component = *c;
  component.SetOnResolvingName(reading(false));
  component.SetOnNameResolved(reading(false));
  component.SetOnConnectingToServer(reading(false));
  component.SetOnConnectedToServer(reading(false));
  component.SetOnSendingRequest(reading(false));
  component.SetOnRequestSent(reading(false));
  component.SetOnReceivingResponse(reading(false));
  component.SetOnClosingConnection(reading(false));
  component.SetOnConnectionClosed(reading(false));
  component.SetOnRedirect(reading(false));
  component.SetOnStateChange(reading(false));
  c->SetOnDataAvailable(reading(true));
  const TNotifyEvent received = reading(false);
  c->SetOnResponseReceived(TNotifyEvent([&, received](TObject* sender) {
    received(sender);
    reported = c->TotalBytesReceived();
  }));
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) { ++completions; }));
  ASSERT_TRUE(c->Start(false));
  ASSERT_TRUE(PumpUntil([&] { return completions > 0; }, std::chrono::seconds(120)));
  EXPECT_GT(chunks, 1);
  EXPECT_EQ(changed, 0) << "handlers that saw the state change under them";
  EXPECT_EQ(unreported, 0) << "chunks handed on before OnResponseReceived reported their bytes";
  EXPECT_EQ(c->BodySize(), uint64_t{8 << 20});
}

// With SynchronizeEvents off a handler runs on its request's lane. Twenty requests whose handlers
// block until another component's request has completed (bounded only so that a failure ends):
// their lanes all wait, and the other request's lane still runs.
TEST(Lanes, HandlersBlockingOnTheirLanesDoNotHoldUpAnotherRequest) {
  constexpr int kBlockers = 20;
  const std::string url = NginxUrl(fixtures::StartNginx().File(1000));
  const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE allBlocked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> blocked = 0, released = 0, completions = 0;
  std::vector<std::unique_ptr<TOrvane>> blockers;
  for (int i = 0; i < kBlockers; ++i) {
    auto c = std::make_unique<TOrvane>(nullptr);
    c->SetURL(url);
    auto first = std::make_shared<std::atomic<bool>>(true);
    c->SetOnResponseReceived(TNotifyEvent([&, first](TObject*) {
      if (!first->exchange(false)) return;
      if (++blocked == kBlockers) SetEvent(allBlocked);
      if (WaitForSingleObject(done, 60000) == WAIT_OBJECT_0) ++released;
    }));
    c->SetOnRequestComplete(TNotifyEvent([&](TObject*) { ++completions; }));
    ASSERT_TRUE(c->Start(false));
    blockers.push_back(std::move(c));
  }
  ASSERT_EQ(WaitForSingleObject(allBlocked, 60000), WAIT_OBJECT_0);
  TOrvane other(nullptr);
  other.SetURL(url);
  other.SetOnRequestComplete(TNotifyEvent([&](TObject*) { SetEvent(done); }));
  ASSERT_TRUE(other.Start(false));
  EXPECT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(BodyOf(other), fixtures::Pattern(0, 1000));
  SetEvent(done);
  for (auto& c : blockers) EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 60000), WAIT_OBJECT_0);
  EXPECT_EQ(released, kBlockers);
  EXPECT_EQ(completions, kBlockers);
  blockers.clear();
  CloseHandle(done);
  CloseHandle(allBlocked);
}

}  // namespace
}  // namespace orvane_test
