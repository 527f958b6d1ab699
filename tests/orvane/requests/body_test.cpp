// Synchronous requests end to end: bodies, methods, headers, status codes and event order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "request_support.h"

namespace orvane_test {
namespace {

// The body size, and whether a progress handler is assigned: without one the reads go straight
// into the body, with one through the read buffer.
class OrvaneBody : public RequestTest,
                   public ::testing::WithParamInterface<std::tuple<uint64_t, bool>> {};

// Every chunk is checked as it is announced and the assembled body once more at the end, so a
// fault in the chunk bookkeeping and a fault in the bytes show up separately.
TEST_P(OrvaneBody, ArrivesByteForByteInChunksOfAtMost16384) {
  const auto [size, progressHandler] = GetParam();
  c->SetURL(NginxUrl(fixtures::StartNginx().File(size)));
  if (progressHandler) c->SetOnResponseReceived(TNotifyEvent([](TObject*) {}));
  uint64_t chunks = 0;
  uint64_t expectedPosition = 0;
  // One flag gathers the checks of all chunks, so a broken 64 MiB body, which takes at least 4096
  // chunks, gives one failure instead of thousands.
  bool chunksInOrder = true;
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    ++chunks;
    // ChunkPosition is the offset where this chunk starts, while BodySize already includes it. If
    // 16385 bytes come as a full chunk and a rest, the handler sees position 0, size 16384, body
    // 16384, then position 16384, size 1, body 16385.
    chunksInOrder = chunksInOrder && c->ChunkSize() > 0 && c->ChunkSize() <= 16384 &&
                    static_cast<uint64_t>(c->ChunkPosition()) == expectedPosition &&
                    c->BodySize() == expectedPosition + c->ChunkSize();
    // Advances only after the check above, which needs the start of the current chunk.
    expectedPosition += c->ChunkSize();
  }));
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 200);
  EXPECT_TRUE(c->Success());
  EXPECT_EQ(c->BodySize(), size);
  EXPECT_TRUE(chunksInOrder);
  // Rounds up to the fewest chunks possible: 0 bytes give 0, 1 and 16384 give 1, 16385 gives 2. It
  // is only a lower bound because a read may return less than a full chunk.
  EXPECT_GE(chunks, (size + 16383) / 16384);
  ASSERT_EQ(static_cast<uint64_t>(c->ResponseBody()->Size()), size);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both bodies on a mismatch, up to 64
  // MiB each.
  EXPECT_TRUE(BodyOf(*c) == fixtures::Pattern(0, size)) << "body differs";
  EXPECT_FALSE(c->Busy());
}

// The sizes sit on the edges of the chunk limit: nothing, one byte, exactly one chunk, one byte
// over, and a body of many chunks.
INSTANTIATE_TEST_SUITE_P(Sizes, OrvaneBody,
                         ::testing::Combine(::testing::Values(0, 1, 16384, 16385,
                                                              uint64_t{64} << 20),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_ThroughTheReadBuffer" : "");
                         });

TEST_F(RequestTest, EmptyBodyFiresNoDataEventAndKeepsChunkPosition) {
  // Three times the chunk limit, 49152 bytes, cannot arrive in one chunk, so the last one starts
  // at 32768 or later.
  c->SetURL(NginxUrl(fixtures::StartNginx().File(3 * 16384)));
  ASSERT_TRUE(c->StartSync());
  const int32_t position = c->ChunkPosition();
  // With a position of 0 the final check could not tell a kept value from a reset one.
  ASSERT_GT(position, 0);  // the last of several chunks
  TCountingHandler data;
  // Assigned after the first request, so the count covers the empty body alone.
  c->SetOnDataAvailable(data.Event());
  c->SetURL(NginxUrl(fixtures::StartNginx().File(0)));
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(data.calls, 0);
  EXPECT_EQ(c->BodySize(), 0u);
  EXPECT_EQ(c->ChunkSize(), 0u);
  EXPECT_EQ(c->ChunkPosition(), position);
}

struct SendCase {
  const char* method;
  bool throughText;
};

// GoogleTest finds this overload through the argument's namespace and prints the method instead of
// the struct's raw bytes.
void PrintTo(const SendCase& each, std::ostream* out) {
  *out << each.method;
}

class OrvaneSendBody : public RequestTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(OrvaneSendBody, IsEchoedBack) {
  c->SetURL(HttpbinUrl("/anything"));
  c->SetMethod(GetParam().method);
  // Naming the method in the payload makes the POST and PUT echoes differ in their data too.
  const std::string payload = std::string("payload for ") + GetParam().method;
  if (GetParam().throughText) {
    c->SetText(payload);
  } else {
    // The stream is not repositioned between this write and StartSync, so the whole payload has to
    // go out from the state the write leaves.
    c->RequestBody()->Write(payload.data(), static_cast<int64_t>(payload.size()));
  }
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 200);
  const std::string echo = c->Text();
  // A status of 200 would not show that the body arrived; the echo holds what the server actually
  // read.
  EXPECT_TRUE(JsonHas(echo, "data", payload)) << echo;
  EXPECT_TRUE(JsonHas(echo, "method", GetParam().method)) << echo;
}

INSTANTIATE_TEST_SUITE_P(Methods, OrvaneSendBody,
                         ::testing::Values(SendCase{"POST", true}, SendCase{"POST", false},
                                           SendCase{"PUT", true}, SendCase{"PUT", false}),
                         [](const auto& info) {
                           return std::string(info.param.method) +
                                  (info.param.throughText ? "Text" : "Stream");
                         });

TEST_F(RequestTest, HeaderLinesAndAcceptedTypesReachTheServer) {
  c->SetURL(HttpbinUrl("/headers"));
  TStringList headers;
  headers.Add("X-First: one");
  headers.Add("X-Second: two words");
  c->SetRequestHeaders(&headers);
  TStringList types;
  types.Add("text/html");
  types.Add("application/json");
  types.Add("");
  types.Add("image/png");  // after the empty line: not offered
  c->SetAcceptTypes(&types);
  ASSERT_TRUE(c->StartSync());
  const std::string echo = c->Text();
  EXPECT_TRUE(JsonHas(echo, "X-First", "one")) << echo;
  EXPECT_TRUE(JsonHas(echo, "X-Second", "two words")) << echo;
  // The entries before the empty one are joined into a single Accept line, separated by a comma
  // and a space.
  EXPECT_TRUE(JsonHas(echo, "Accept", "text/html, application/json")) << echo;
  EXPECT_TRUE(JsonHas(echo, "User-Agent", "Brackwell WinInet Component")) << echo;
}

// The caller's own lines go out as written (the length in lower case, so that a length the
// library made up in its place would show), and the request holds one length only.
TEST_F(RequestTest, EmptyHeaderValuesAndAMatchingContentLengthAreSent) {
  c->SetURL(FaultUrl("/empty-values-and-length"));
  c->SetMethod("POST");
  c->SetText("abc");
  c->SetRaiseExceptions(false);
  c->RequestHeaders()->Add("X-Empty:");
  c->RequestHeaders()->Add("content-length: 3");
  // The result is left unchecked because the test judges the bytes the server received, not how
  // the request ended.
  c->StartSync();
  std::string request;
  // The server's record may hold other requests, so the path, used for this purpose only, picks
  // out the right one; the last match wins.
  for (const std::string& each : fixtures::StartFaultServer().Received()) {
    if (each.find("/empty-values-and-length") != std::string::npos) request = each;
  }
  ASSERT_FALSE(request.empty()) << "the request did not reach the server";
  std::string lower = request;
  // The byte is taken as unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
  // The line breaks on both sides pin the whole line: the header is sent although its value is
  // empty, with nothing after the colon.
  EXPECT_NE(request.find("\r\nX-Empty:\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\ncontent-length: 3\r\n"), std::string::npos) << request;
  // First and last occurrence coincide only if there is no second length in any letter case; the
  // check above rules out there being none.
  EXPECT_EQ(lower.find("content-length"), lower.rfind("content-length")) << request;
  EXPECT_TRUE(request.ends_with("\r\n\r\nabc")) << request;
}

TEST_F(RequestTest, ResponseHeadersHoldTheFinalResponsesLines) {
  c->SetURL(NginxUrl("/redirect/2"));
  TCountingHandler redirects;
  c->SetOnRedirect(redirects.Event());
  ASSERT_TRUE(c->StartSync());
  // Starting from /redirect/2 takes three hops, the last of them to the one-byte file.
  EXPECT_EQ(redirects.calls, 3);
  EXPECT_NE(c->RedirectUrl().find("/files/1"), std::string::npos) << c->RedirectUrl();
  ASSERT_GE(c->ResponseHeaders()->Count(), 2);
  EXPECT_EQ(c->ResponseHeaders()->Strings(0), "HTTP/1.1 200 OK");
  // Index 0 belongs to the status line, so a header sits at 1 or later; the -1 of a missing line
  // fails this check as well.
  EXPECT_GE(c->ResponseHeaders()->IndexOf("Content-Length: 1"), 1);
  // A Location line here would mean that headers of the redirects had been left in the list.
  EXPECT_EQ(c->ResponseHeaders()->Text().find("Location"), std::string::npos);
}

class OrvaneStatus : public RequestTest, public ::testing::WithParamInterface<int> {};

// An HTTP error status is still a completed request: StartSync returns true and LastError stays 0
// even for 404 and 500. Success is narrower than the 2xx range, as 201 and 204 do not count.
TEST_P(OrvaneStatus, SetsStatusCodeAndSuccess) {
  c->SetURL(NginxUrl("/status/" + std::to_string(GetParam())));
  EXPECT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), GetParam());
  EXPECT_EQ(c->Success(), GetParam() == 200);
  EXPECT_EQ(c->LastError(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, OrvaneStatus, ::testing::Values(200, 201, 204, 404, 500));

TEST_F(RequestTest, HandlersSeeTheSynchronousOrder) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(40000)));
  std::vector<std::string> log;
  auto record = [&](const char* name) {
    return TNotifyEvent([&log, name, this](TObject* sender) {
      EXPECT_EQ(sender, c);
      // An event fired while the component is not busy gets a suffix, which makes the comparison
      // with the expected log fail.
      log.push_back(std::string(name) + (c->Busy() ? "" : "/idle"));
    });
  };
  c->SetOnConnectingToServer(record("connecting"));
  c->SetOnConnectedToServer(record("connected"));
  c->SetOnSendingRequest(record("sending"));
  c->SetOnRequestSent(record("sent"));
  std::vector<std::string> chunks;
  c->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    EXPECT_EQ(c->StatusCode(), 200);
    EXPECT_EQ(c->ResponseHeaders()->Strings(0), "HTTP/1.1 200 OK");
    // The 40000 bytes need at least three chunks, folded here into one entry. Reading the last
    // entry relies on the connection events having logged something before.
    if (log.back() != "data") log.push_back("data");  // reads may split the chunks further
  }));
  bool sawCleanupBeforeComplete = false;
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    // By the time of completion Busy is already cleared, yet the body can still be read.
    sawCleanupBeforeComplete = !c->Busy() && c->BodySize() == 40000;
    log.push_back("complete");
  }));
  ASSERT_TRUE(c->StartSync());
  const std::vector<std::string> expected = {"connecting", "connected", "sending",
                                             "sent",       "data",      "complete"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(sawCleanupBeforeComplete);
  EXPECT_EQ(c->ServerAddress(), "127.0.0.1");
  EXPECT_GT(c->BytesSent(), 0u);
  // The total also counts header bytes, hence a lower bound rather than equality.
  EXPECT_GE(c->TotalBytesReceived(), 40000u);
  // A timeout of 0 only polls: the event must already be signalled when StartSync returns.
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(RequestTest, StopFromADataHandlerEndsTheBodyAndStillCompletes) {
  c->SetURL(NginxUrl(fixtures::StartNginx().File(1 << 20)));
  TCountingHandler data;
  data.action = [&](TObject*) { c->Stop(); };
  c->SetOnDataAvailable(data.Event());
  TCountingHandler complete;
  c->SetOnRequestComplete(complete.Event());
  EXPECT_TRUE(c->StartSync());
  // The full 1 MiB would take at least 64 chunks, so a single call shows that Stop took effect at
  // once.
  EXPECT_EQ(data.calls, 1);
  EXPECT_EQ(complete.calls, 1);
  // Holds only if the body consists of the one chunk that was delivered before the stop.
  EXPECT_EQ(c->BodySize(), c->ChunkSize());
  EXPECT_EQ(static_cast<DWORD>(c->ResponseBody()->Size()), c->BodySize());
  EXPECT_FALSE(c->Busy());
}

TEST_F(RequestTest, ConnectionIsReusedAcrossRequestsOfTheSession) {
  const auto& nginx = fixtures::StartNginx();
  const std::string path = nginx.File(100);
  // The log may already hold entries of other tests, so this test's five start at this index.
  const size_t before = nginx.AccessLog().size();
  c->SetURL(NginxUrl(path));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(c->StartSync());
  const auto log = nginx.AccessLog();
  // Has to be an assertion that ends the test, because the loop below indexes the log from this
  // offset.
  ASSERT_EQ(log.size(), before + 5);
  for (size_t i = before + 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].connection, log[before].connection);
  }
}

}  // namespace
}  // namespace orvane_test
