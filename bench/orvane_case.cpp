// One benchmark case of the component, run as a process of its own so that its time and peak
// memory can be compared with curl's. Usage:
//   orvane_case sync URL           StartSync without handlers
//   orvane_case sync-stream URL    the same, the body written to a stream that keeps nothing
//   orvane_case async URL          Start(false), every event assigned, SynchronizeEvents on, the
//                                  owner thread in its message loop
//   orvane_case async-stream URL   the same, the body written to a stream that keeps nothing
//   orvane_case sequential URL N   N StartSync calls on one component with ifKeepConnection;
//                                  prints the slowest request's time in ms
//   orvane_case parallel URL N     N components started at once on the owner thread
//   orvane_case parallel-stream URL N   the same, each body written to a stream that keeps nothing
// Exits 1 when a body is short or a request fails.
#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>

#include <body_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// A failed request ends the process at once: its owner loop would wait for ever.
TNotifyEvent Fail() {
  return TNotifyEvent([](TObject* sender) {
    std::fprintf(stderr, "orvane_case: OnError, last error %u\n",
                 static_cast<TOrvane*>(sender)->LastError());
    std::_Exit(1);
  });
}

void Prepare(TOrvane& c, const std::string& url) {
  c.SetURL(url);
  c.SetRaiseExceptions(true);
}

// The program's body sink, told to keep nothing, as curl's -o /dev/null.
std::unique_ptr<TBodySink> DiscardingSink() {
  auto sink = std::make_unique<TBodySink>("");
  sink->Discard();
  return sink;
}

void RunSync(const std::string& url, bool discardBody) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  Prepare(*c, url);
  const std::unique_ptr<TBodySink> discard = DiscardingSink();
  if (discardBody) c->SetResponseStream(discard.get());
  Expect(c->StartSync(), "request failed");
  const int64_t size = discardBody ? discard->Size() : c->ResponseBody()->Size();
  Expect(c->StatusCode() == 200 && size > 0, "no body");
}

// The owner thread runs its message loop until the last completion ends it.
TNotifyEvent CountCompletion(int& completed, int wanted) {
  return TNotifyEvent([&completed, wanted](TObject*) {
    if (++completed == wanted) Application->Terminate();
  });
}

// Every event gets a handler; the data handler touches the chunk as an application would.
void AssignEveryEvent(TOrvane& c, int& completed, uint64_t& checksum) {
  c.SetOnRequestComplete(CountCompletion(completed, 1));
  const TNotifyEvent nothing([](TObject*) {});
  for (auto setter :
       {&TOrvane::SetOnClosingConnection, &TOrvane::SetOnConnectedToServer,
        &TOrvane::SetOnConnectingToServer, &TOrvane::SetOnConnectionClosed,
        &TOrvane::SetOnIntermediateResponse, &TOrvane::SetOnNameResolved,
        &TOrvane::SetOnReceivingResponse, &TOrvane::SetOnResponseReceived, &TOrvane::SetOnRedirect,
        &TOrvane::SetOnRequestSent, &TOrvane::SetOnResolvingName, &TOrvane::SetOnSendingRequest,
        &TOrvane::SetOnStateChange, &TOrvane::SetOnNeedAuth, &TOrvane::SetOnNeedProxyAuth}) {
    (c.*setter)(nothing);
  }
  c.SetOnDataAvailable(TNotifyEvent([&c, &checksum](TObject*) {
    if (c.ResponseStream()) {
      checksum += c.ChunkSize();
      return;
    }
    const auto* bytes = static_cast<const unsigned char*>(c.ResponseBody()->Memory());
    checksum += bytes[c.ChunkPosition()] + c.ChunkSize();
  }));
  c.SetOnError(Fail());
}

void RunAsync(const std::string& url, bool discardBody) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  Prepare(*c, url);
  const std::unique_ptr<TBodySink> discard = DiscardingSink();
  if (discardBody) c->SetResponseStream(discard.get());
  c->SetSynchronizeEvents(true);
  int completed = 0;
  uint64_t checksum = 0;
  AssignEveryEvent(*c, completed, checksum);
  c->Start(false);
  Application->Run();
  Expect(c->StatusCode() == 200 && checksum > 0, "no body");
}

void RunSequential(const std::string& url, int count) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  Prepare(*c, url);
  c->SetInternetFlags(TInternetFlags{ifKeepConnection});
  double slowest = 0;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    Expect(c->StartSync() && c->ResponseBody()->Size() > 0, "request failed");
    slowest =
        std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("slowest_ms=%.3f\n", slowest);
}

void RunParallel(const std::string& url, int count, bool discardBodies) {
  TForm form(nullptr);
  int completed = 0;
  std::vector<TOrvane*> components;
  std::vector<std::unique_ptr<TBodySink>> discards;
  for (int i = 0; i < count; ++i) {
    auto* c = new TOrvane(&form);
    Prepare(*c, url);
    discards.push_back(DiscardingSink());
    if (discardBodies) c->SetResponseStream(discards.back().get());
    c->SetOnRequestComplete(CountCompletion(completed, count));
    c->SetOnError(Fail());
    components.push_back(c);
  }
  for (TOrvane* c : components) c->Start(false);
  Application->Run();
  for (int i = 0; i < count; ++i) {
    const int64_t size =
        discardBodies ? discards[i]->Size() : components[i]->ResponseBody()->Size();
    Expect(size > 0, "no body");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Expect(argc >= 3,
           "usage: orvane_case "
           "sync|sync-stream|async|async-stream|sequential|parallel|parallel-stream URL [N]");
    const std::string mode = argv[1], url = argv[2];
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    if (mode == "sync" || mode == "sync-stream") {
      RunSync(url, mode == "sync-stream");
    } else if (mode == "async" || mode == "async-stream") {
      RunAsync(url, mode == "async-stream");
    } else if (mode == "sequential") {
      RunSequential(url, count);
    } else if (mode == "parallel" || mode == "parallel-stream") {
      RunParallel(url, count, mode == "parallel-stream");
    } else {
      Expect(false, "unknown mode " + mode);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane_case: %s\n", error.what());
    return 1;
  }
}
