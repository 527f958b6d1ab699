// -w FORMAT: the transfer's figures after it ends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TTransferFigures {
  int httpCode = 0;
  uint64_t sizeDownload = 0;
  double timeTotal = 0;
  std::string urlEffective;
  int redirects = 0;
  int exitCode = 0;
  std::string errorMessage;
  int connects = 0;
  std::string remoteIp;
  int remotePort = 0;
  std::string scheme;  // "HTTP" or "HTTPS", as curl names it
  std::string method;
  std::string redirectUrl;  // where the final response points to when it was not followed
  std::string referer;
  // The final response's header block as received: content_type, http_version, num_headers,
  // header_json and %header{name} come from it.
  std::string headerBlock;
};

// One stretch of output: %{stderr} and %{stdout} switch the stream the text after them goes to.
struct TWriteOutPiece {
  bool toStderr = false;
  std::string text;
};

// Expands %{name} and %header{name} variables, %% and the escapes \n, \r, \t, \\; an unknown
// variable is left out. %{json} stands for every variable as one JSON object.
std::vector<TWriteOutPiece> ExpandWriteOut(const std::string& format,
                                           const TTransferFigures& figures);

// The names in the format that are no variable, in order (curl warns of each).
std::vector<std::string> UnknownWriteOutVariables(const std::string& format);
