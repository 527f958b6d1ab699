// orvane: runs HTTP and HTTPS requests with TOrvane, in curl's habits.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config_file.h"
#include "failure.h"
#include "options.h"
#include "program.h"
#include "run_transfers.h"
#include "stopper.h"

int main(int argc, char** argv) {
  TStopper::BlockSignals();
  signal(SIGPIPE, SIG_IGN);  // a closed output is a write error (23), as in curl
  // Taken before the configuration files are read, so that reading counts in the time measured
  // from start.
  const TProgram::TClock::time_point start = TProgram::TClock::now();
  std::vector<std::string> warnings;
  std::vector<std::string> words;
  try {
    words = ExpandConfigFiles({argv, argv + argc}, warnings);
  } catch (const TConfigError& e) {
    std::cerr << "orvane: " << e.message << "\n";
    return e.status;
  }
  std::vector<char*> expanded;
  // The pointers lead into the strings of words, which must stay unchanged while expanded is in
  // use.
  for (std::string& word : words) expanded.push_back(word.data());
  // getopt_long expects a null after the last word, as argv has; it is not counted in
  // words.size().
  expanded.push_back(nullptr);
  std::string error;
  const std::optional<TOptions> options =
      ParseOptions(static_cast<int>(words.size()), expanded.data(), error);
  if (!options) {
    std::cerr << "orvane: " << error << "\norvane: try 'orvane --help' for more information\n";
    return exit_status::Usage;
  }
  for (const std::string& warning : warnings) {
    // Warnings wait until the options are parsed because --silent, which may stand anywhere,
    // suppresses them; after a usage error they are not written.
    if (!options->silent) std::cerr << "orvane: warning: " << warning << "\n";
  }
  if (options->help) {
    std::cout << HelpText;
    return exit_status::Ok;
  }
  if (options->version) {
    std::cout << "orvane " ORVANE_VERSION " (Orvane4 HTTP and HTTPS component, HTTP/1.1)\n";
    return exit_status::Ok;
  }
  return RunTransfers(*options, start);
}
