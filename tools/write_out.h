// -w FORMAT: the transfer's figures after it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TTransferFigures {
  int httpCode = 0;
  uint64_t sizeDownload = 0;
  double timeTotal = 0;
  std::string urlEffective;
  std::string contentType;
  int redirects = 0;
  int exitCode = 0;
  std::string errorMessage;
};

// Expands %{name} variables, %% and the escapes \n, \r, \t, \\; an unknown variable is left out.
// %{json} stands for every variable as one JSON object.
std::string ExpandWriteOut(const std::string& format, const TTransferFigures& figures);

// The names in the format that are no variable, in order (curl warns of each).
std::vector<std::string> UnknownWriteOutVariables(const std::string& format);
