// Runs one request whose body goes into ResponseBody, under the address-space limit its parent
// gave it, and prints what the application saw, one "name=value" a line.
// Usage: orvane_memory_child URL sync|async raise|quiet
#include <iostream>
#include <string>

#include <uOrvane/uOrvane.h>
#include <vcl/application.h>
#include <vcl/vcl.h>

namespace {

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

struct TSeen {
  int errors = 0;
  int completions = 0;
};

// An asynchronous request has ended once it reported and closed its handle; Cleanup then waits
// for the worker, so a completion it would still deliver has come.
void AwaitAsynchronousEnd(TOrvane& http, const TSeen& seen) {
  const HANDLE done = http.DoneEvent();
  while (seen.errors + seen.completions == 0 || WaitForSingleObject(done, 0) != WAIT_OBJECT_0) {
    MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  http.Cleanup();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: orvane_memory_child URL sync|async raise|quiet\n";
    return 2;
  }
  const bool sync = std::string(argv[2]) == "sync";
  TForm form(nullptr);
  auto* http = new TOrvane(&form);
  TSeen seen;
  http->SetOnError(TNotifyEvent([&](TObject*) { ++seen.errors; }));
  http->SetOnRequestComplete(TNotifyEvent([&](TObject*) { ++seen.completions; }));
  http->SetRaiseExceptions(std::string(argv[3]) == "raise");
  http->SetURL(argv[1]);
  bool answer = false;
  std::string raised = "none";
  try {
    answer = sync ? http->StartSync() : http->Start(false);
  } catch (const EInetError& e) {
    raised = "EInetError: " + FirstLine(e.Message());
  } catch (const Exception& e) {
    raised = "Exception: " + FirstLine(e.Message());
  }
  if (!sync && answer) AwaitAsynchronousEnd(*http, seen);
  std::cout << "answer=" << answer << "\nraised=" << raised << "\nlast_error=" << http->LastError()
            << "\nerrors=" << seen.errors << "\ncompletions=" << seen.completions
            << "\nbusy=" << http->Busy() << "\nbody=" << http->ResponseBody()->Size() << "\n";
  return 0;
}
