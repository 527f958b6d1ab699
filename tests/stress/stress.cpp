// Stress run of asynchronous requests: many components at once against slow and delayed bodies,
// stopped and destroyed at random moments (from the owner thread and from their own handlers).
// Checks that every request ends, that no event follows a destruction, that an undisturbed
// request completes once with its whole body, and that no thread or descriptor is left.
//
//   orvane_stress [--requests N] [--alive K] [--seed S]
//
// Exit status 0 when every check holds; otherwise the failures and the seed that reproduces
// the run's plan are printed.
#include <sys/wait.h>
#include <unistd.h>

#include <fixtures/servers.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>
#include <windows.h>

#include <fixtures/process_census.h>

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT WM_STRESS_ACT = WM_USER + 0x51;   // wParam: slot; lParam: the action
constexpr UINT WM_STRESS_WAKE = WM_USER + 0x52;  // a handler destroyed its component
constexpr int NoProgressLimitMs = 60000;
constexpr int ThreadGraceMs = 5000;

struct Options {
  int requests = 500;
  int alive = 10;
  uint64_t seed = std::random_device{}();
};

enum class Plan { Run, StopFromOwner, StopFromHandler, DestroyFromOwner, DestroyFromHandler };
const char* PlanName(Plan plan) {
  switch (plan) {
    case Plan::Run:
      return "run";
    case Plan::StopFromOwner:
      return "stop from the owner";
    case Plan::StopFromHandler:
      return "stop from a handler";
    case Plan::DestroyFromOwner:
      return "destroy from the owner";
    case Plan::DestroyFromHandler:
      return "destroy from a handler";
  }
  return "?";
}

// One request and its component. Slots outlive their components, so a handler that runs after
// a destruction is seen.
struct Slot {
  int id = 0;
  std::string url;
  size_t expected = 0;  // body bytes
  Plan plan = Plan::Run;
  int moment_ms = 0;  // owner plans: when; handler plans: after this many progress events
  bool synchronize = true;
  TOrvane* component = nullptr;  // owner thread only
  bool ended = false;
  bool done = false;  // its DoneEvent was signalled
  std::string end;
  std::atomic<bool> destroyed{false};
  std::atomic<int> progress{0};
  std::atomic<int> completions{0};
  std::atomic<int> errors{0};
  std::atomic<int> after_destruction{0};
  std::atomic<size_t> completed_size{0};
  std::atomic<int> completed_status{0};
};

// Posts each action to the owner's window when its moment comes.
class Timer {
 public:
  explicit Timer(HWND window) : window_(window), thread_([this] { Run(); }) {}
  ~Timer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void At(Clock::time_point when, int slot) {
    {
      std::lock_guard lock(mutex_);
      due_.emplace(when, slot);
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = due_.begin();
      if (Clock::now() < first->first) {
        changed_.wait_until(lock, first->first);
        continue;
      }
      PostMessageA(window_, WM_STRESS_ACT, static_cast<WPARAM>(first->second), 0);
      due_.erase(first);
    }
  }

  const HWND window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, int> due_;
  bool stopping_ = false;
  std::thread thread_;
};

class Run;
Run* current_run = nullptr;
LRESULT StressWindowProc(HWND, UINT, WPARAM, LPARAM);

class Run {
 public:
  Run(const Options& options, int fault_port) : options_(options), random_(options.seed) {
    const auto& httpbin = fixtures::StartHttpbin();
    fault_ = "http://127.0.0.1:" + std::to_string(fault_port);
    httpbin_ = "http://" + httpbin.host + ":" + std::to_string(httpbin.port);
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = StressWindowProc;
    window_class.lpszClassName = "OrvaneStress";
    RegisterClassA(&window_class);
    window_ =
        CreateWindowExA(0, "OrvaneStress", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    current_run = this;
  }
  ~Run() {
    current_run = nullptr;
    DestroyWindow(window_);
  }

  // Returns the failures, one a line.
  std::string Execute() {
    Timer timer(window_);
    timer_ = &timer;
    for (int i = 0; i < options_.requests; ++i) slots_.emplace_back().id = i;
    for (Slot& slot : slots_) PlanSlot(slot);
    auto last_progress = Clock::now();
    while (ended_ < options_.requests) {
      while (live_ < options_.alive && next_ < options_.requests) Begin(slots_[next_++]);
      std::vector<HANDLE> done;
      std::vector<Slot*> waiting;
      for (Slot* slot : Live()) {
        // A destruction run meanwhile (a handler sent to this thread) may have ended it.
        if (slot->ended) continue;
        if (Over(*slot)) {
          End(*slot, EndOfDone(*slot));
        } else if (!slot->done) {
          done.push_back(slot->component->DoneEvent());
          waiting.push_back(slot);
        }
      }
      const int before = ended_;
      const DWORD woke = MsgWaitForMultipleObjects(static_cast<DWORD>(done.size()), done.data(),
                                                   FALSE, 1000, QS_ALLINPUT);
      if (woke < done.size()) waiting[woke]->done = true;
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      if (ended_ != before) last_progress = Clock::now();
      if (Clock::now() - last_progress > std::chrono::milliseconds(NoProgressLimitMs)) {
        return Hung();
      }
    }
    timer_ = nullptr;
    return Verdicts();
  }

  // What was planned and how the requests ended, for the summary line.
  std::string Tally() const {
    std::map<std::string, int> ends;
    for (const Slot& slot : slots_) ++ends[slot.end];
    std::map<std::string, int> plans;
    for (const Slot& slot : slots_) ++plans[PlanName(slot.plan)];
    std::string tally = " planned:";
    for (const auto& [plan, count] : plans) tally += " " + plan + " " + std::to_string(count) + ",";
    tally += " ended:";
    for (const auto& [how, count] : ends) tally += " " + how + " " + std::to_string(count) + ",";
    tally.pop_back();
    return tally;
  }

  void Act(int id) {
    Slot& slot = slots_[static_cast<size_t>(id)];
    if (slot.ended || !slot.component) return;
    if (slot.plan == Plan::StopFromOwner) {
      slot.component->Stop();
    } else if (slot.plan == Plan::DestroyFromOwner) {
      Destroy(slot);
    }
  }

 private:
  void PlanSlot(Slot& slot) {
    const int kind = Pick(0, 3);
    if (kind == 0) {
      const int bytes = Pick(1, 8);
      slot.url = fault_ + "/drip?bytes=" + std::to_string(bytes);
      slot.expected = static_cast<size_t>(bytes);
    } else if (kind == 1) {
      const int bytes = Pick(2, 6);
      slot.url = httpbin_ + "/drip?numbytes=" + std::to_string(bytes) +
                 "&duration=0.2&delay=" + std::to_string(Pick(0, 2) / 10.0);
      slot.expected = static_cast<size_t>(bytes);
    } else if (kind == 2) {
      slot.url = httpbin_ + "/delay/" + std::to_string(Pick(0, 3) / 10.0);
    } else {
      slot.url = fault_ + "/ok";
      slot.expected = 2;
    }
    const int roll = Pick(0, 29);  // a third stopped, a tenth destroyed
    if (roll < 10) {
      slot.plan = roll < 5 ? Plan::StopFromOwner : Plan::StopFromHandler;
    } else if (roll < 13) {
      slot.plan = roll < 12 ? Plan::DestroyFromOwner : Plan::DestroyFromHandler;
    }
    const bool from_owner = slot.plan == Plan::StopFromOwner || slot.plan == Plan::DestroyFromOwner;
    slot.moment_ms = from_owner ? Pick(0, 400) : Pick(1, 6);
    // Handlers that destroy their component run on the owner thread; the others run on the
    // library's threads a quarter of the time.
    slot.synchronize = slot.plan == Plan::DestroyFromHandler || Pick(0, 3) > 0;
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::vector<Slot*> Live() {
    std::vector<Slot*> live;
    for (int i = 0; i < next_; ++i) {
      if (slots_[i].component && !slots_[i].ended) live.push_back(&slots_[i]);
    }
    return live;
  }

  void Begin(Slot& slot) {
    ++live_;
    auto* c = new TOrvane(&form_);
    slot.component = c;
    c->SetSynchronizeEvents(slot.synchronize);
    c->SetRaiseExceptions(false);
    c->SetURL(slot.url);
    Slot* s = &slot;
    c->SetOnRequestComplete(TNotifyEvent([this, s](TObject* sender) {
      if (Late(*s)) return;
      auto* component = static_cast<TOrvane*>(sender);
      s->completed_size = static_cast<size_t>(component->ResponseBody()->Size());
      s->completed_status = component->StatusCode();
      ++s->completions;
      PostMessageA(window_, WM_STRESS_WAKE, 0, 0);
    }));
    c->SetOnError(TNotifyEvent([this, s](TObject*) {
      if (Late(*s)) return;
      ++s->errors;
      PostMessageA(window_, WM_STRESS_WAKE, 0, 0);
    }));
    const TNotifyEvent progress([this, s](TObject* sender) { Progress(*s, sender); });
    c->SetOnResponseReceived(progress);
    c->SetOnDataAvailable(progress);
    c->SetOnRequestSent(progress);
    if (!c->Start(false)) {
      End(slot, "start refused");
      return;
    }
    if (slot.plan == Plan::StopFromOwner || slot.plan == Plan::DestroyFromOwner) {
      timer_->At(Clock::now() + std::chrono::milliseconds(slot.moment_ms), slot.id);
    }
  }

  bool Late(Slot& slot) {
    if (!slot.destroyed) return false;
    ++slot.after_destruction;
    return true;
  }

  void Progress(Slot& slot, TObject* sender) {
    if (Late(slot) || ++slot.progress != slot.moment_ms) return;
    auto* component = static_cast<TOrvane*>(sender);
    if (slot.plan == Plan::StopFromHandler) {
      component->Stop();
    } else if (slot.plan == Plan::DestroyFromHandler) {
      Destroy(slot);  // on the owner thread: this plan's events are synchronized
      PostMessageA(window_, WM_STRESS_WAKE, 0, 0);
    }
  }

  void Destroy(Slot& slot) {
    TOrvane* c = slot.component;
    End(slot, "destroyed");
    delete c;
    slot.destroyed = true;
  }

  // DoneEvent comes with the handle's closing, which may precede OnRequestComplete: a request
  // left alone ends with its report.
  static bool Over(const Slot& slot) {
    return slot.done && (slot.plan != Plan::Run || slot.completions > 0 || slot.errors > 0);
  }

  std::string EndOfDone(const Slot& slot) {
    if (slot.completions > 0) return "completed";
    if (slot.errors > 0) return "failed";
    return "ended";
  }

  // The request is over: a component that still exists is destroyed now.
  void End(Slot& slot, const std::string& how) {
    slot.ended = true;
    slot.end = how;
    ++ended_;
    --live_;
    if (how == "destroyed") {
      slot.component = nullptr;
      return;
    }
    TOrvane* c = slot.component;
    slot.component = nullptr;
    delete c;
    slot.destroyed = true;
  }

  std::string Describe(const Slot& slot) {
    return "request " + std::to_string(slot.id) + " " + slot.url + " (" + PlanName(slot.plan) +
           " at " + std::to_string(slot.moment_ms) +
           (slot.synchronize ? ", synchronized" : ", in place") + ")";
  }

  std::string Hung() {
    std::string report;
    for (Slot* slot : Live()) {
      report += "no end: " + Describe(*slot) + ", busy " + std::to_string(slot->component->Busy()) +
                ", LastError " + std::to_string(slot->component->LastError()) + "\n";
    }
    return report.empty() ? "no progress\n" : report;
  }

  std::string Verdicts() {
    std::string report;
    for (const Slot& slot : slots_) {
      if (slot.after_destruction > 0)
        report += "an event after destruction: " + Describe(slot) + "\n";
      if (slot.completions > 1) report += "completed twice: " + Describe(slot) + "\n";
      if (slot.end == "start refused") report += "start refused: " + Describe(slot) + "\n";
      if (slot.plan != Plan::Run) continue;
      const bool whole = slot.completions == 1 && slot.errors == 0 &&
                         slot.completed_status == 200 &&
                         (slot.expected == 0 || slot.completed_size == slot.expected);
      if (!whole) {
        report += "not completed whole (" + slot.end + ", " + std::to_string(slot.completions) +
                  " completions, " + std::to_string(slot.errors) + " errors, status " +
                  std::to_string(slot.completed_status) + ", " +
                  std::to_string(slot.completed_size) + " bytes): " + Describe(slot) + "\n";
      }
    }
    return report;
  }

  const Options options_;
  std::mt19937_64 random_;
  std::string fault_, httpbin_;
  HWND window_ = nullptr;
  TForm form_{nullptr};
  Timer* timer_ = nullptr;
  std::deque<Slot> slots_;
  int next_ = 0, live_ = 0, ended_ = 0;
};

LRESULT StressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_STRESS_ACT && current_run) {
    current_run->Act(static_cast<int>(wParam));
    return 0;
  }
  if (message == WM_STRESS_WAKE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--requests") {
      options.requests = std::atoi(value);
    } else if (name == "--alive") {
      options.alive = std::atoi(value);
    } else if (name == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      std::exit(2);
    }
  }
  return options;
}

// The fault server runs in a child process, so its threads and connections stay out of the
// census. The child ends when the parent closes its end of the pipe (or dies).
int StartFaultServerProcess() {
  int port_pipe[2], hold_pipe[2];
  if (pipe(port_pipe) != 0 || pipe(hold_pipe) != 0) return -1;
  if (fork() == 0) {
    close(port_pipe[0]);
    close(hold_pipe[1]);
    const int port = fixtures::StartFaultServer().port;
    if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(1);
    char ignored;
    while (read(hold_pipe[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(port_pipe[1]);
  close(hold_pipe[0]);
  int port = -1;
  if (read(port_pipe[0], &port, sizeof port) != sizeof port) port = -1;
  close(port_pipe[0]);
  return port;  // hold_pipe[1] stays open for the process's life
}

// One quiet request first, so the layer's engine, the relay window and the servers exist before
// the census.
void WarmUp(int fault_port) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetURL("http://127.0.0.1:" + std::to_string(fault_port) + "/ok");
  c->StartSync();
  delete c;
}

}  // namespace
}  // namespace stress

int main(int argc, char** argv) {
  const stress::Options options = stress::Parse(argc, argv);
  const int fault_port = stress::StartFaultServerProcess();
  if (fault_port <= 0) {
    std::fprintf(stderr, "the fault server did not start\n");
    return 2;
  }
  std::printf("seed %llu: %d requests, %d alive at a time\n",
              static_cast<unsigned long long>(options.seed), options.requests, options.alive);
  std::fflush(stdout);
  std::string failures;
  {
    stress::Run run(options, fault_port);
    stress::WarmUp(fault_port);
    const fixtures::Census before = fixtures::TakeCensus();
    const auto started = stress::Clock::now();
    failures = run.Execute();
    const std::string left = fixtures::Leftovers(before, "inet-notify", stress::ThreadGraceMs);
    if (!left.empty()) failures += "left over:" + left + "\n";
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(stress::Clock::now() - started);
    std::printf("%d requests in %lld ms:%s\n", options.requests,
                static_cast<long long>(took.count()), run.Tally().c_str());
  }
  if (failures.empty()) return 0;
  std::fprintf(stderr, "%sseed %llu reproduces this run's plan\n", failures.c_str(),
               static_cast<unsigned long long>(options.seed));
  return 1;
}
