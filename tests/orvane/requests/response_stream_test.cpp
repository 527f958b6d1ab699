// The application's response stream: the body goes there in place of ResponseBody.
#include <gtest/gtest.h>

#include "request_support.h"

namespace orvane_test {
namespace {

// Writes at most `room` bytes in all, as a full disk would.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(int64_t room) : room_(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, room_ - Size());
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  const int64_t room_;
};

// Takes every byte and keeps none, as a discarding sink does.
class TDiscardStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    taken_ += count;
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return taken_; }
  int64_t Size() const override { return taken_; }
  void SetSize(int64_t) override {}
  int64_t Position() const override { return taken_; }

 private:
  int64_t taken_ = 0;
};

class OrvaneResponseStream : public RequestTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Run() {
    if (GetParam()) return c->StartSync();
    TCountingHandler complete;
    c->SetOnRequestComplete(complete.Event());
    return c->Start(false) && PumpUntil([&] { return complete.calls > 0; });
  }
};

TEST_P(OrvaneResponseStream, ReceivesEveryChunkAtItsPositionAndResponseBodyStaysEmpty) {
  constexpr uint64_t size = 300000;
  c->SetURL(NginxUrl(fixtures::StartNginx().File(size)));
  TMemoryStream stream;
  stream.WriteBuffer("head", 4);  // the application's own bytes before the body
  c->SetResponseStream(&stream);
  int64_t expectedPosition = 4;
  bool positionsMatch = true;
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    positionsMatch = positionsMatch && c->ChunkPosition() == expectedPosition &&
                     stream.Position() == expectedPosition + c->ChunkSize();
    expectedPosition += c->ChunkSize();
  }));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(positionsMatch);
  EXPECT_EQ(c->BodySize(), size);
  EXPECT_EQ(c->ResponseBody()->Size(), 0);
  ASSERT_EQ(stream.Size(), int64_t{4 + size});
  const std::string held(static_cast<const char*>(stream.Memory()), 4 + size);
  EXPECT_TRUE(held == "head" + fixtures::Pattern(0, size)) << "stream content differs";
}

TEST_P(OrvaneResponseStream, AStreamThatCannotTakeAChunkEndsTheRequest) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(100000)));
  c->SetRaiseExceptions(false);
  TFullStream stream(20000);
  c->SetResponseStream(&stream);
  Run();
  EXPECT_LT(c->BodySize(), 100000u);
  EXPECT_LE(stream.Size(), 20000);
  EXPECT_FALSE(c->Busy());
}

// The 32-bit counters wrapped here: BodySize read 405,032,704 and ChunkPosition went negative.
TEST_P(OrvaneResponseStream, CountersPastFourGibibytesDoNotWrap) {
  constexpr uint64_t size = 4'700'000'000;
  c->SetURL(NginxUrl(fixtures::StartNginx().ZeroFile(size)));
  TDiscardStream stream;
  c->SetResponseStream(&stream);
  ASSERT_TRUE(Run());
  EXPECT_EQ(c->BodySize(), size);
  EXPECT_EQ(stream.Size(), static_cast<int64_t>(size));
  EXPECT_EQ(c->ChunkPosition() + c->ChunkSize(), static_cast<int64_t>(size));
  // Asynchronously the last response-received counts may come after the end.
  EXPECT_GT(c->TotalBytesReceived(), uint64_t{1} << 32);
}

INSTANTIATE_TEST_SUITE_P(Modes, OrvaneResponseStream, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sync" : "Async"; });

}  // namespace
}  // namespace orvane_test
