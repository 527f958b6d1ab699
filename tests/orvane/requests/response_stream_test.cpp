// The application's response stream: the body goes there in place of ResponseBody.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <uOrvane/response_file.h>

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

// Raises once it holds `room` bytes, as a stream whose device failed would.
class TRaisingStream : public TMemoryStream {
 public:
  explicit TRaisingStream(int64_t room) : room_(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (Size() + count > room_) throw EStreamError("device failed");
    return TMemoryStream::Write(buffer, count);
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
  // `limit` guards against a hang only: a body of gibibytes under a sanitizer takes a while.
  bool Run(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (GetParam()) return c->StartSync();
    TCountingHandler complete;
    c->SetOnRequestComplete(complete.Event());
    return c->Start(false) && PumpUntil([&] { return complete.calls > 0; }, limit);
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

// A stream that refuses a chunk (a full disk; a write that raises) ends the request as failed with
// 8, as running out of memory does. It used to end it as complete: StartSync True, LastError 0.
TEST_P(OrvaneResponseStream, AStreamThatRefusesAChunkFailsTheRequest) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(100000)));
  for (const bool raising : {false, true}) {
    for (const bool raise : {false, true}) {
      SCOPED_TRACE(std::string(raising ? "raising" : "short") +
                   (raise ? ", exceptions on" : ", exceptions off"));
      std::unique_ptr<TStream> stream;
      if (raising) {
        stream = std::make_unique<TRaisingStream>(20000);
      } else {
        stream = std::make_unique<TFullStream>(20000);
      }
      TCountingHandler errors;
      TCountingHandler complete;
      c->SetOnError(errors.Event());
      c->SetOnRequestComplete(complete.Event());
      c->SetRaiseExceptions(raise);
      c->SetResponseStream(stream.get());
      std::string raised;
      bool answer = true;
      try {
        answer = GetParam() ? c->StartSync() : c->Start(false);
      } catch (const EInetError& e) {
        raised = e.Message();
      }
      if (!GetParam()) {
        ASSERT_TRUE(answer);
        ASSERT_TRUE(PumpUntil([&] {
          return errors.calls > 0 && WaitForSingleObject(c->DoneEvent(), 0) == WAIT_OBJECT_0;
        }));
        c->Cleanup();  // waits for the worker, so a completion it would deliver has come
      } else if (raise) {
        EXPECT_EQ(raised, TableText(ERROR_NOT_ENOUGH_MEMORY));
      } else {
        EXPECT_FALSE(answer);
      }
      EXPECT_EQ(c->LastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
      EXPECT_EQ(errors.calls, 1);
      EXPECT_EQ(complete.calls, 0);
      EXPECT_LT(c->BodySize(), 100000u);
      EXPECT_FALSE(c->Busy());
      EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_OBJECT_0) << "the handle is closed";
      ResetEvent(c->DoneEvent());
    }
  }
}

// The 32-bit counters wrapped here: BodySize read 405,032,704 and ChunkPosition went negative.
TEST_P(OrvaneResponseStream, CountersPastFourGibibytesDoNotWrap) {
  constexpr uint64_t size = 4'700'000'000;
  c->SetURL(NginxUrl(fixtures::StartNginx().ZeroFile(size)));
  TDiscardStream stream;
  c->SetResponseStream(&stream);
  ASSERT_TRUE(Run(std::chrono::minutes(4)));
  EXPECT_EQ(c->BodySize(), size);
  EXPECT_EQ(stream.Size(), static_cast<int64_t>(size));
  EXPECT_EQ(c->ChunkPosition() + c->ChunkSize(), static_cast<int64_t>(size));
  // Asynchronously the last response-received counts may come after the end.
  EXPECT_GT(c->TotalBytesReceived(), uint64_t{1} << 32);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The component's own file stream: the body is in the file whole, and a request that fails before
// its body leaves no file.
TEST_P(OrvaneResponseStream, TheResponseFileHoldsTheBodyAndAFailedRequestLeavesNoFile) {
  char pattern[] = "/tmp/orvane_response_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  constexpr uint64_t size = 3'000'000;
  {
    TResponseFile file((dir / "body").string());
    c->SetURL(NginxUrl(fixtures::StartNginx().File(size)));
    c->SetResponseStream(&file);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(file.Finish(true));
    EXPECT_EQ(file.Size(), static_cast<int64_t>(size));
    EXPECT_EQ(c->ResponseHeader("content-length"), std::to_string(size));
  }
  EXPECT_TRUE(ReadWhole((dir / "body").string()) == fixtures::Pattern(0, size));
  {
    TResponseFile file((dir / "refused").string());
    c->SetRaiseExceptions(false);
    c->SetURL(HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/"));
    c->SetResponseStream(&file);
    TCountingHandler errors;
    c->SetOnError(errors.Event());
    const bool answer = GetParam() ? c->StartSync() : c->Start(false);
    if (GetParam()) {
      EXPECT_FALSE(answer);
    }
    ASSERT_TRUE(PumpUntil([&] { return errors.calls > 0; }));
    EXPECT_EQ(c->LastError(), DWORD{ERROR_INTERNET_CANNOT_CONNECT});
    c->Cleanup();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "refused"));
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, OrvaneResponseStream, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sync" : "Async"; });

}  // namespace
}  // namespace orvane_test
