// Runs a benchmark side as a process of its own and reports what the system counted for it.
#pragma once

#include <string>
#include <vector>

struct Run {
  double seconds = 0;
  double peak_mib = 0;        // peak resident memory
  long context_switches = 0;  // voluntary and involuntary, all of its threads
  std::string output;         // its standard output
};

// Runs argv to its end with `environment` ("NAME=value") added to this process's; a failure to
// start or an exit other than 0 throws std::runtime_error.
Run Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

double Median(std::vector<double> values);
