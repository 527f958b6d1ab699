#include "run_transfers.h"

#include <iostream>

#include "failure.h"
#include "several_urls.h"

namespace {

// A password asked for once serves the later URLs too.
void KeepCredentials(const TProgram& done, TOptions& later) {
  if (const auto& server = done.ServerCredentials())
    later.user = server->user + ":" + server->password;
  if (const auto& proxy = done.ProxyCredentials())
    later.proxyUser = proxy->user + ":" + proxy->password;
}

}  // namespace

int RunTransfers(const TOptions& options, TProgram::TClock::time_point start) {
  if (options.outputs.size() > options.urls.size() && !options.silent) {
    std::cerr << "orvane: warning: more -o and -O options than URLs\n";
  }
  std::vector<TOptions> transfers = TransfersOf(options);
  int status = exit_status::Ok;
  for (size_t i = 0; i < transfers.size(); ++i) {
    TProgram program(transfers[i], i > 0 ? TProgram::TClock::now() : start);
    status = program.Run();
    // Ctrl-C ends the whole command line.
    if (status == exit_status::Interrupted) break;
    for (size_t later = i + 1; later < transfers.size(); ++later) {
      KeepCredentials(program, transfers[later]);
    }
  }
  return status;
}
