// The soak: many requests through the component against the fault server, mixing synchronous
// and asynchronous ones, keep-alive and not, successes and every fault, on components that are
// reused for a while and then replaced. Every `--sample-every` requests it samples open
// descriptors, threads and resident memory; after `--warmup-samples` samples none of them may
// grow past its slack, or the program fails.
//
// An asynchronous request ends at OnRequestComplete, or at OnError when it failed before a
// response; with `--end-at-first-event 1` it is cleaned up at its first OnError already, while the
// worker may still be reading the body.
//
//   orvane_soak [--requests N] [--sample-every N] [--warmup-samples N]
//               [--fd-slack N] [--thread-slack N] [--rss-slack-mib N (0: not judged)]
//               [--end-at-first-event 0|1]
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fixtures/servers.h>
#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>
#include <windows.h>

namespace {

struct Options {
  long requests = 100000;
  long sampleEvery = 1000;
  long warmupSamples = 5;
  long fdSlack = 8;
  long threadSlack = 4;
  long rssSlackMib = 8;
  long endAtFirstEvent = 0;
};

constexpr int kRequestsPerComponent = 100;
constexpr int kSlowEvery = 50;  // one request in this many goes to a slow fault
constexpr DWORD kRequestLimitMs = 60000;
constexpr int32_t kBlackholeConnectTimeoutMs = 200;

Options ParseOptions(int argc, char** argv) {
  Options options;
  const std::map<std::string, long*> fields = {{"--requests", &options.requests},
                                               {"--sample-every", &options.sampleEvery},
                                               {"--warmup-samples", &options.warmupSamples},
                                               {"--fd-slack", &options.fdSlack},
                                               {"--thread-slack", &options.threadSlack},
                                               {"--rss-slack-mib", &options.rssSlackMib},
                                               {"--end-at-first-event", &options.endAtFirstEvent}};
  for (int i = 1; i < argc; ++i) {
    const auto field = fields.find(argv[i]);
    if (field == fields.end() || i + 1 == argc)
      throw std::invalid_argument(std::string("unknown or incomplete option ") + argv[i]);
    *field->second = std::stol(argv[++i]);
  }
  if (options.requests <= 0 || options.sampleEvery <= 0)
    throw std::invalid_argument("--requests and --sample-every must be positive");
  return options;
}

// --- Samples -----------------------------------------------------------------------------------

struct Sample {
  long requests;
  long fds;
  long threads;
  long rssKib;
};

long OpenDescriptors() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    --count;  // the directory's own descriptor
  }
  return count;
}

long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

Sample Take(long requests) {
  return {requests, OpenDescriptors(), StatusField("Threads"), StatusField("VmRSS")};
}

// --- Requests ----------------------------------------------------------------------------------

struct Plan {
  std::string name;
  std::string url;
  bool sync;
  bool keepAlive;
  bool raise;
  bool stopWhenSent = false;  // a server that never answers: the request is stopped once sent
  bool mustSucceed = false;
  // Whether the request has a response whose body is read: then OnRequestComplete ends it (also
  // after an OnError of the reading), else OnError does.
  bool hasResponse = false;
};

std::string Url(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

Plan PlanFor(long i) {
  static const fixtures::FaultServer& fault = fixtures::StartFaultServer();
  static const int closed = fixtures::ClosedPort();
  struct Fault {
    std::string name, path;
    bool hasResponse;
  };
  static const std::vector<Fault> quick = {
      {"ok", "/ok", true},
      {"keepalive-count", "/keepalive-count", true},
      {"not-found", "/no-such-fault", true},
      {"reset-before-headers", "/reset-before-headers", false},
      {"close-before-headers", "/close-before-headers", false},
      {"garbage-status", "/garbage-status", false},
      {"truncated-chunked", "/truncated-chunked", true},
      {"huge-headers", "/huge-headers", true},
  };
  static const std::vector<Fault> slow = {{"drip", "/drip?bytes=2", true},
                                          {"reset-mid-body", "/reset-mid-body", true}};
  Plan plan{"", "", i % 2 == 0, (i / 2) % 2 == 0, (i / 4) % 2 == 0};
  const long slot = i % kSlowEvery;
  if (slot == kSlowEvery - 1) {
    const Fault& each = slow[(i / kSlowEvery) % slow.size()];
    plan.name = each.name;
    plan.url = Url(fault.port, each.path);
    plan.hasResponse = each.hasResponse;
  } else if (slot == kSlowEvery - 2) {
    plan.name = "never-answer";
    plan.url = Url(fault.port, "/never-answer");
    plan.sync = false;
    plan.stopWhenSent = true;
  } else if (slot == kSlowEvery - 3) {
    plan.name = (i / kSlowEvery) % 2 ? "connect-timeout" : "refused";
    plan.url = (i / kSlowEvery) % 2 ? Url(fault.blackhole_port, "/") : Url(closed, "/");
  } else {
    const Fault& each = quick[slot % quick.size()];
    plan.name = each.name;
    plan.url = Url(fault.port, each.path);
    plan.hasResponse = each.hasResponse;
    plan.mustSucceed = each.name == "ok";
  }
  return plan;
}

// What the handlers saw of one request; they run on this thread.
struct Progress {
  bool sent = false;
  bool completed = false;
  bool failed = false;
};

class Soaker {
 public:
  explicit Soaker(bool endAtFirstEvent)
      : endAtFirstEvent_(endAtFirstEvent), wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~Soaker() {
    delete c_;
    CloseHandle(wake_);
  }

  // Runs the request; false when a request that must succeed did not.
  bool Run(long i, const Plan& plan) {
    if (i % kRequestsPerComponent == 0) Replace();
    progress_ = {};
    Configure(plan);
    bool started = false;
    try {
      started = c_->Start(plan.sync);
      if (!plan.sync && started) AwaitEnd(plan);
    } catch (const EInetError&) {
      started = false;
    }
    const bool succeeded = started && c_->LastError() == 0 && c_->StatusCode() == 200 &&
                           c_->ResponseBody()->Size() == 2;
    if (!succeeded && plan.mustSucceed) {
      std::printf("soak: request %ld to %s (%s, keep-alive %d, raising %d) failed: %s\n", i,
                  plan.name.c_str(), plan.sync ? "sync" : "async", plan.keepAlive, plan.raise,
                  State().c_str());
    }
    c_->Cleanup();
    Application->ProcessMessages();
    return succeeded || !plan.mustSucceed;
  }

 private:
  void Replace() {
    delete c_;
    c_ = new TOrvane(&form_);
    const auto note = [this](bool Progress::*field) {
      return TNotifyEvent([this, field](TObject*) {
        progress_.*field = true;
        SetEvent(wake_);
      });
    };
    c_->SetOnRequestSent(note(&Progress::sent));
    c_->SetOnRequestComplete(note(&Progress::completed));
    c_->SetOnError(note(&Progress::failed));
  }

  void Configure(const Plan& plan) {
    c_->SetURL(plan.url);
    c_->SetRaiseExceptions(plan.raise);
    c_->SetConnectTimeout(kBlackholeConnectTimeoutMs);
    TInternetFlags flags = c_->InternetFlags();
    if (plan.keepAlive) {
      flags.Include(ifKeepConnection);
    } else {
      flags.Exclude(ifKeepConnection);
    }
    c_->SetInternetFlags(flags);
  }

  // Processes messages until the request ends (or, for a silent server, until it was sent).
  void AwaitEnd(const Plan& plan) {
    const auto ended = [&] {
      if (plan.stopWhenSent) return progress_.sent;
      const bool failedIsTheEnd = !plan.hasResponse || endAtFirstEvent_;
      return progress_.completed || (failedIsTheEnd && progress_.failed);
    };
    while (!ended()) {
      const DWORD woke = MsgWaitForMultipleObjects(1, &wake_, FALSE, kRequestLimitMs, QS_ALLINPUT);
      if (woke == WAIT_TIMEOUT)
        throw std::runtime_error("a request to " + plan.url + " did not end (" + State() + ")");
      Application->ProcessMessages();
    }
  }

  std::string State() const {
    return "Busy " + std::to_string(c_->Busy()) + ", LastError " + std::to_string(c_->LastError()) +
           ", StatusCode " + std::to_string(c_->StatusCode()) + ", BodySize " +
           std::to_string(c_->BodySize()) + ", sent " + std::to_string(progress_.sent);
  }

  const bool endAtFirstEvent_;
  TForm form_{nullptr};
  TOrvane* c_ = nullptr;
  HANDLE wake_;
  Progress progress_;
};

// --- Judging -----------------------------------------------------------------------------------

void Print(const Sample& s) {
  std::printf("%8ld requests  fds %4ld  threads %4ld  rss %8ld KiB\n", s.requests, s.fds, s.threads,
              s.rssKib);
  std::fflush(stdout);
}

// The samples after the warm-up stay within their slack of the first of them.
bool Flat(const std::vector<Sample>& samples, const Options& options) {
  if (static_cast<long>(samples.size()) <= options.warmupSamples) {
    std::printf("soak: too few samples to judge (%zu)\n", samples.size());
    return false;
  }
  const Sample& base = samples[options.warmupSamples];
  bool flat = true;
  for (const Sample& s : samples) {
    if (s.requests < base.requests) continue;
    const bool fds = s.fds <= base.fds + options.fdSlack;
    const bool threads = s.threads <= base.threads + options.threadSlack;
    const bool rss =
        options.rssSlackMib == 0 || s.rssKib <= base.rssKib + options.rssSlackMib * 1024;
    if (!(fds && threads && rss)) {
      std::printf("soak: growth at %ld requests:%s%s%s\n", s.requests, fds ? "" : " descriptors",
                  threads ? "" : " threads", rss ? "" : " memory");
      flat = false;
    }
  }
  return flat;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    std::vector<Sample> samples;
    std::map<std::string, long> failedMustSucceed;
    {
      Soaker soaker(options.endAtFirstEvent != 0);
      for (long i = 0; i < options.requests; ++i) {
        const Plan plan = PlanFor(i);
        if (!soaker.Run(i, plan)) ++failedMustSucceed[plan.name];
        if ((i + 1) % options.sampleEvery == 0) {
          // The in-process fault server records every request; only the component is sampled.
          fixtures::StartFaultServer().ForgetReceived();
          samples.push_back(Take(i + 1));
          Print(samples.back());
        }
      }
    }
    bool passed = Flat(samples, options);
    for (const auto& [name, count] : failedMustSucceed) {
      std::printf("soak: %ld requests to %s failed\n", count, name.c_str());
      passed = false;
    }
    std::printf("soak: %s\n", passed ? "flat" : "FAILED");
    return passed ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
  }
}
