// One benchmark case of the component, run as a process of its own so that its time and peak
// memory can be compared with curl's. Usage:
//   orvane_case sync URL           StartSync without handlers
//   orvane_case sync-stream URL    the same, the body written to a stream that keeps nothing
//   orvane_case async URL          Start(false), every event assigned, SynchronizeEvents on, the
//                                  owner thread in its message loop
//   orvane_case async-stream URL   the same, the body written to a stream that keeps nothing
//   orvane_case async-data URL     Start(false) with only OnDataAvailable (and the end's events)
//                                  assigned, SynchronizeEvents on
//   orvane_case async-series URL N M   N asynchronous requests, M at a time: M components that
//                                  each start their next request from OnRequestComplete
//   orvane_case sequential URL N   N StartSync calls on one component with ifKeepConnection;
//                                  prints the slowest request's time in ms
//   orvane_case parallel URL N     N components started at once on the owner thread
//   orvane_case parallel-stream URL N   the same, each body written to a stream that keeps nothing
// Every body is checked against the response's length; exits 1 when one is short or a request
// fails.
#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>

#include <body_sink.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_limit.h"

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

// The response's Content-Length, or -1.
int64_t ContentLength(const TOrvane& c) {
  static const std::string name = "content-length:";
  const TStringList& headers = *c.ResponseHeaders();
  for (int i = 0; i < headers.Count(); ++i) {
    std::string line = headers[i];
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (line.rfind(name, 0) == 0) return std::atoll(line.c_str() + name.size());
  }
  return -1;
}

// Every byte the server announced was received (into ResponseBody, or taken by the stream).
bool BodyComplete(const TOrvane& c, int64_t received) {
  return c.StatusCode() == 200 && received > 0 && received == ContentLength(c);
}

void ExitUnlessComplete(TOrvane& c) {
  if (BodyComplete(c, c.ResponseBody()->Size())) return;
  std::fprintf(stderr, "orvane_case: short body, %lld bytes\n",
               static_cast<long long>(c.ResponseBody()->Size()));
  std::_Exit(1);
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
  Expect(BodyComplete(*c, discardBody ? discard->Size() : c->ResponseBody()->Size()), "short body");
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
  Expect(
      checksum > 0 && BodyComplete(*c, discardBody ? discard->Size() : c->ResponseBody()->Size()),
      "short body");
}

// Only the per-chunk event is assigned; the handler touches the chunk as an application would.
void RunAsyncData(const std::string& url) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  Prepare(*c, url);
  c->SetSynchronizeEvents(true);
  int completed = 0;
  uint64_t checksum = 0;
  c->SetOnRequestComplete(CountCompletion(completed, 1));
  c->SetOnError(Fail());
  c->SetOnDataAvailable(TNotifyEvent([c, &checksum](TObject*) {
    const auto* bytes = static_cast<const unsigned char*>(c->ResponseBody()->Memory());
    checksum += bytes[c->ChunkPosition()] + c->ChunkSize();
  }));
  c->Start(false);
  Application->Run();
  Expect(checksum > 0 && BodyComplete(*c, c->ResponseBody()->Size()), "short body");
}

void RunSeries(const std::string& url, int count, int atOnce) {
  TForm form(nullptr);
  int started = 0, completed = 0;
  for (int i = 0; i < atOnce && started < count; ++i, ++started) {
    auto* c = new TOrvane(&form);
    Prepare(*c, url);
    c->SetOnError(Fail());
    c->SetOnRequestComplete(TNotifyEvent([c, count, &started, &completed](TObject*) {
      ExitUnlessComplete(*c);
      if (++completed == count) {
        Application->Terminate();
      } else if (started < count) {
        ++started;
        c->Start(false);
      }
    }));
    c->Start(false);
  }
  Application->Run();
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
    Expect(BodyComplete(*components[i], size), "short body");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Expect(argc >= 3,
           "usage: orvane_case "
           "sync|sync-stream|async|async-stream|async-data|async-series|sequential|parallel|"
           "parallel-stream URL [N [M]]");
    RaiseFileLimit();
    const std::string mode = argv[1], url = argv[2];
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    if (mode == "sync" || mode == "sync-stream") {
      RunSync(url, mode == "sync-stream");
    } else if (mode == "async" || mode == "async-stream") {
      RunAsync(url, mode == "async-stream");
    } else if (mode == "async-data") {
      RunAsyncData(url);
    } else if (mode == "async-series") {
      RunSeries(url, count, argc > 4 ? std::atoi(argv[4]) : 1);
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
