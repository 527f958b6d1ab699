// The progress events of a real request, in both modes: when each fires and the state it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "request_support.h"

namespace orvane_test {
namespace {

// What a handler saw when its event fired.
struct Seen {
  std::string event;
  std::string serverAddress;
  uint64_t bytesSent;
  uint64_t bytesReceived;
  uint64_t totalBytesReceived;
  uint64_t bodySize;
  bool busy;
};

class ProgressEvents : public RequestTest, public ::testing::WithParamInterface<bool> {
 protected:
  TNotifyEvent Record(const char* name) {
    return TNotifyEvent([this, name](TObject*) {
      seen.push_back({name, c->ServerAddress(), c->BytesSent(), c->BytesReceived(),
                      c->TotalBytesReceived(), c->BodySize(), c->Busy()});
    });
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Seen& each : seen) names.push_back(each.event);
    return names;
  }

  size_t Count(const std::string& name) const {
    return std::count_if(seen.begin(), seen.end(),
                         [&](const Seen& each) { return each.event == name; });
  }

  size_t First(const std::string& name) const {
    return std::find_if(seen.begin(), seen.end(),
                        [&](const Seen& each) { return each.event == name; }) -
           seen.begin();
  }

  size_t Last(const std::string& name) const {
    const auto found = std::find_if(seen.rbegin(), seen.rend(),
                                    [&](const Seen& each) { return each.event == name; });
    return seen.size() - 1 - (found - seen.rbegin());
  }

  std::vector<Seen> seen;
};

// A POST that waits for "100 Continue" on a connection of its own, closed after the request.
TEST_P(ProgressEvents, FireInOrderWithTheStateTheyReport) {
  const bool async = GetParam();
  const std::string body(3000, 'x');
  c->SetURL(HttpbinUrl("/anything"));
  c->SetMethod("POST");
  c->SetText(body);
  c->RequestHeaders()->Add("Expect: 100-continue");
  c->SetInternetFlags(c->InternetFlags() - TInternetFlags{ifKeepConnection});
  c->SetOnResolvingName(Record("resolving"));
  c->SetOnNameResolved(Record("resolved"));
  c->SetOnConnectingToServer(Record("connecting"));
  c->SetOnConnectedToServer(Record("connected"));
  c->SetOnSendingRequest(Record("sending"));
  c->SetOnRequestSent(Record("sent"));
  c->SetOnReceivingResponse(Record("receiving"));
  c->SetOnResponseReceived(Record("received"));
  c->SetOnIntermediateResponse(Record("intermediate"));
  c->SetOnRedirect(Record("redirect"));
  c->SetOnStateChange(Record("state"));
  c->SetOnClosingConnection(Record("closing"));
  c->SetOnConnectionClosed(Record("closed"));
  c->SetOnDataAvailable(Record("data"));
  c->SetOnRequestComplete(Record("complete"));
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return Count("complete") > 0; }));
  } else {
    ASSERT_TRUE(c->StartSync());
  }
  ASSERT_TRUE(JsonHas(c->Text(), "data", body)) << c->Text();
  SCOPED_TRACE(::testing::PrintToString(Names()));
  // The library's notifications keep their order; in an asynchronous request the worker's
  // OnDataAvailable and OnRequestComplete may come between them.
  std::vector<Seen> network;
  std::copy_if(seen.begin(), seen.end(), std::back_inserter(network),
               [](const Seen& each) { return each.event != "data" && each.event != "complete"; });
  const std::vector<std::string> opening = {"resolving", "resolved",     "connecting",
                                            "connected", "sending",      "receiving",
                                            "received",  "intermediate", "sent"};
  ASSERT_GE(network.size(), opening.size());
  for (size_t i = 0; i < opening.size(); ++i) EXPECT_EQ(network[i].event, opening[i]) << i;
  // Resolving leaves the address as it was; the three after it each write theirs.
  EXPECT_EQ(network[0].serverAddress, "");
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(network[i].serverAddress, "127.0.0.1") << i;
  EXPECT_EQ(network[4].bytesSent, 0u);
  // The body goes out after "100 Continue": the request counts as sent once, body included.
  EXPECT_EQ(Count("sent"), 1u);
  EXPECT_GT(network[8].bytesSent, body.size());
  // Received data (the header blocks, then the body) is announced, then counted.
  DWORD total = 0;
  size_t lastReceived = 0;
  for (size_t i = 5; i < network.size(); ++i) {
    if (network[i].event != "received") continue;
    EXPECT_EQ(network[i - 1].event, "receiving") << i;
    total += network[i].bytesReceived;
    EXPECT_EQ(network[i].totalBytesReceived, total) << i;
    lastReceived = i;
  }
  // Asynchronously, the body's count may come after the worker has read the body and ended the
  // request, and is then not taken: only the header blocks are sure to be counted.
  EXPECT_GT(total, async ? 0u : body.size());
  EXPECT_EQ(Count("redirect") + Count("state"), 0u);
  // The connection closes once, after the response: closing, then closed at once. In an
  // asynchronous request that has read its body and ended, the rest is no longer taken.
  const size_t closing = First("closing");
  EXPECT_LE(Count("closing"), 1u);
  EXPECT_LE(Count("closed"), Count("closing"));
  if (!async) {
    ASSERT_EQ(Count("closed"), 1u);
    EXPECT_EQ(First("closed"), closing + 1);
    EXPECT_TRUE(seen[closing].busy);
    ASSERT_EQ(network.size(), lastReceived + 3);
    EXPECT_EQ(network[lastReceived + 1].event, "closing");
  }
  ASSERT_GE(Count("data"), 1u);
  EXPECT_EQ(seen[Last("data")].bodySize, c->BodySize());
  EXPECT_EQ(Count("complete"), 1u);
  EXPECT_FALSE(seen[First("complete")].busy);
  if (!async) {
    EXPECT_EQ(seen.back().event, "complete");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProgressEvents, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Async" : "Sync"; });

}  // namespace
}  // namespace orvane_test
