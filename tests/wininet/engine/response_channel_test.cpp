// The hand-off between the engine thread and the threads that read the body.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../platform/wininet/src/notifier.h"
#include "../../../platform/wininet/src/response_channel.h"
#include "../../../platform/wininet/src/ring_pool.h"

namespace wininet {
namespace {

using namespace std::chrono_literals;

// A hang detector only: a reader that was woken returns at once.
constexpr auto kHangLimit = 30s;

struct ReceivingChannel {
  ReceivingChannel() {
    EXPECT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
    Response response;
    response.complete = true;
    channel.OnFinalResponse(generation, std::move(response));
  }
  ResponseChannel channel{std::make_shared<Notifier>(0, nullptr, false)};
  uint64_t generation = 0;
};

// A change that lands after the reader's spin has given up and before it locks again must still
// end its wait.
TEST(WininetResponseChannel, ChangeBetweenSpinAndSleepWakesTheReader) {
  struct Case {
    const char* name;
    void (*change)(ReceivingChannel&);
  };
  const Case cases[] = {
      {"end of body", [](ReceivingChannel& c) { c.channel.OnBodyEnd(c.generation); }},
      {"failure", [](ReceivingChannel& c) { c.channel.OnFailure(c.generation, 12030, ""); }},
      {"close", [](ReceivingChannel& c) { c.channel.Close(); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ReceivingChannel receiving;
    bool changed = false;
    orvane::windows::ChangeWait::SetSpinEndHookForTesting([&] {
      if (!std::exchange(changed, true)) each.change(receiving);
    });
    auto read = std::async(std::launch::async, [&] {
      char buffer[16];
      DWORD count = 99;
      uint64_t resume = 0;
      return receiving.channel.Read(buffer, sizeof buffer, &count, resume);
    });
    const bool returned = read.wait_for(kHangLimit) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the reader slept through the change";
    if (!returned) receiving.channel.Close();
    EXPECT_TRUE(changed);
    read.get();
    orvane::windows::ChangeWait::SetSpinEndHookForTesting({});
  }
}

// The body buffer is sized from Content-Length: a body that announces its length is taken in whole
// without pausing the transfer before its end; one of unknown length pauses only once the buffer
// might not hold libcurl's largest write.
TEST(WininetResponseChannel, AnnouncedBodyIsTakenWithoutPausingBeforeItsEnd) {
  using Verdict = ResponseChannel::BodyVerdict;
  for (const size_t length : {size_t{1}, size_t{1024}, size_t{16384}, size_t{100000}}) {
    SCOPED_TRACE(length);
    ResponseChannel channel{std::make_shared<Notifier>(0, nullptr, false)};
    uint64_t generation = 0;
    ASSERT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
    Response response;
    response.lines = {"Content-Length: " + std::to_string(length)};
    response.complete = true;
    channel.OnFinalResponse(generation, std::move(response));
    const std::string body(length, 'x');
    for (size_t at = 0; at < length; at += CURL_MAX_WRITE_SIZE) {
      const size_t size = std::min<size_t>(CURL_MAX_WRITE_SIZE, length - at);
      EXPECT_EQ(channel.OnBody(generation, body.data() + at, size), Verdict::kTaken);
    }
  }
  ReceivingChannel unknown;  // no Content-Length: the buffer's full size
  const std::string chunk(CURL_MAX_WRITE_SIZE, 'x');
  Verdict verdict = Verdict::kTaken;
  size_t writes = 0;
  while (verdict == Verdict::kTaken) {
    verdict = unknown.channel.OnBody(unknown.generation, chunk.data(), chunk.size());
    ++writes;
  }
  EXPECT_EQ(verdict, Verdict::kTakenAndFull);
  EXPECT_GE(writes * chunk.size(), size_t{256} * 1024);
}

ResponseChannel::BodyVerdict ReceiveAll(ResponseChannel& channel, uint64_t generation,
                                        const std::string& body) {
  auto verdict = ResponseChannel::BodyVerdict::kTaken;
  for (size_t at = 0; at < body.size(); at += CURL_MAX_WRITE_SIZE) {
    const size_t size = std::min<size_t>(CURL_MAX_WRITE_SIZE, body.size() - at);
    verdict = channel.OnBody(generation, body.data() + at, size);
  }
  return verdict;
}

// Reads up to `most` bytes: until then, the end or a failure.
std::string ReadAll(ResponseChannel& channel, size_t most = SIZE_MAX) {
  std::string read;
  char buffer[16384];
  DWORD count = 0;
  uint64_t resume = 0;
  while (read.size() < most) {
    count = 0;  // as the layer's callers do: the end leaves it
    const DWORD size = static_cast<DWORD>(std::min(sizeof buffer, most - read.size()));
    if (channel.Read(buffer, size, &count, resume) != ERROR_SUCCESS || count == 0) break;
    read.append(buffer, count);
  }
  return read;
}

// The buffer of an announced body is the body's size: a longer body than announced still gets
// every byte, in order, its writes pausing the transfer until reads make room.
TEST(WininetResponseChannel, BodyLongerThanAnnouncedIsPausedNotOverrun) {
  using Verdict = ResponseChannel::BodyVerdict;
  for (const size_t announced : {size_t{10}, size_t{20000}}) {
    SCOPED_TRACE(announced);
    ResponseChannel channel{std::make_shared<Notifier>(0, nullptr, false)};
    uint64_t generation = 0;
    ASSERT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
    Response response;
    response.lines = {"Content-Length: " + std::to_string(announced)};
    response.complete = true;
    channel.OnFinalResponse(generation, std::move(response));
    std::string body(3 * CURL_MAX_WRITE_SIZE, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    std::string read;
    char buffer[CURL_MAX_WRITE_SIZE];
    for (size_t at = 0; at < body.size(); at += CURL_MAX_WRITE_SIZE) {
      const char* write = body.data() + at;
      Verdict verdict = Verdict::kPause;
      while ((verdict = channel.OnBody(generation, write, CURL_MAX_WRITE_SIZE)) ==
             Verdict::kPause) {
        DWORD count = 0;
        uint64_t resume = 0;
        ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count, resume), ERROR_SUCCESS);
        ASSERT_GT(count, 0u) << "a paused write with nothing to read";
        read.append(buffer, count);
      }
    }
    channel.OnBodyEnd(generation);
    read += ReadAll(channel);
    EXPECT_EQ(read, body);
  }
}

// A body's buffer goes back to the pool once the body has ended and been read, before the request
// closes: a request that waits after its body holds none.
TEST(WininetResponseChannel, DrainedBodyBufferReturnsBeforeTheClose) {
  constexpr size_t kLength = 40000, kClass = 64 * 1024;  // the pool's class for the body
  for (const bool read_before_end : {false, true}) {
    SCOPED_TRACE(read_before_end ? "read, then the end" : "the end, then read");
    ResponseChannel channel{std::make_shared<Notifier>(0, nullptr, false)};
    uint64_t generation = 0;
    ASSERT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
    Response response;
    response.lines = {"Content-Length: " + std::to_string(kLength)};
    response.complete = true;
    channel.OnFinalResponse(generation, std::move(response));
    const std::string body(kLength, 'x');
    ASSERT_EQ(ReceiveAll(channel, generation, body), ResponseChannel::BodyVerdict::kTaken);
    const size_t idle = BodyRings().IdleBytes();
    ASSERT_LE(idle + kClass, size_t{4} << 20) << "the pool's budget leaves no room to see it";
    std::string read;
    if (read_before_end) read = ReadAll(channel, kLength);
    channel.OnBodyEnd(generation);
    if (!read_before_end) read = ReadAll(channel);
    EXPECT_EQ(read, body);
    EXPECT_EQ(BodyRings().IdleBytes(), idle + kClass);
    channel.Close();
  }
}

// An asynchronous read that waits gets the bytes of the next write straight away; what does not fit
// in it is buffered for the next read, in order.
TEST(WininetResponseChannel, PendingReadTakesTheNextWriteAndTheRestWaitsInOrder) {
  using Verdict = ResponseChannel::BodyVerdict;
  ResponseChannel channel{std::make_shared<Notifier>(0, nullptr, true)};
  uint64_t generation = 0;
  ASSERT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
  Response response;
  response.complete = true;
  channel.OnFinalResponse(generation, std::move(response));
  std::string body(3 * 16384, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  struct Case {
    DWORD read;
    size_t write;
  };
  size_t at = 0;
  for (const Case& each : {Case{10, 16384}, Case{16384, 100}, Case{16384, 16384}}) {
    SCOPED_TRACE(std::to_string(each.read) + " from " + std::to_string(each.write));
    char buffer[16384];
    DWORD count = 99;
    uint64_t resume = 0;
    ASSERT_EQ(channel.Read(buffer, each.read, &count, resume), ERROR_IO_PENDING);
    EXPECT_EQ(channel.OnBody(generation, body.data() + at, each.write), Verdict::kTaken);
    ASSERT_EQ(count, std::min<size_t>(each.read, each.write));
    EXPECT_EQ(std::string(buffer, count), body.substr(at, count));
    at += count;
    const size_t rest = each.write - count;
    if (rest == 0) continue;
    ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count, resume), ERROR_SUCCESS);
    ASSERT_EQ(count, rest);
    EXPECT_EQ(std::string(buffer, count), body.substr(at, count));
    at += count;
  }
}

// Statuses with their DWORD information (0 for others), as the callback saw them.
std::vector<std::pair<DWORD, DWORD>> seen_statuses;

void RecordStatus(HINTERNET, DWORD_PTR, DWORD status, LPVOID info, DWORD length) {
  DWORD value = 0;
  if (length == sizeof value) std::memcpy(&value, info, sizeof value);
  seen_statuses.emplace_back(status, value);
}

// Body bytes that come while the last response-received of the body is still queued are added to
// it (never to the headers' own, which keeps their count); once it was delivered, the next bytes
// get a pair of their own.
TEST(WininetResponseChannel, BytesWhileResponseReceivedIsQueuedJoinIt) {
  seen_statuses.clear();
  const auto notifier = std::make_shared<Notifier>(1, RecordStatus, false);
  ResponseChannel channel{notifier};
  uint64_t generation = 0;
  ASSERT_EQ(channel.BeginSend(generation, Response{}), ERROR_SUCCESS);
  Response response;
  response.complete = true;
  channel.OnFinalResponse(generation, std::move(response));
  notifier->PushDword(INTERNET_STATUS_RESPONSE_RECEIVED, 200);  // the header lines, still queued
  const std::string chunk(16384, 'x');
  for (int i = 0; i < 3; ++i) channel.OnBody(generation, chunk.data(), chunk.size());
  char buffer[65536];
  DWORD count = 0;
  uint64_t resume = 0;
  ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count, resume), ERROR_SUCCESS);  // delivers
  channel.OnBody(generation, chunk.data(), 100);
  channel.OnBodyEnd(generation);
  do {
    count = 0;  // as the API sets it
    ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count, resume), ERROR_SUCCESS);
  } while (count > 0);
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {INTERNET_STATUS_RESPONSE_RECEIVED, 200},
      {INTERNET_STATUS_RECEIVING_RESPONSE, 0},
      {INTERNET_STATUS_RESPONSE_RECEIVED, 3 * 16384},
      {INTERNET_STATUS_RECEIVING_RESPONSE, 0},
      {INTERNET_STATUS_RESPONSE_RECEIVED, 100}};
  EXPECT_EQ(seen_statuses, expected);
}

}  // namespace
}  // namespace wininet
