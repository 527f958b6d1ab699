// The command line of the orvane program.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TOptions {
  std::string url;
  std::string method = "GET";
  std::vector<std::string> headers;
  std::vector<std::string> acceptTypes;
  std::optional<std::string> body;  // request body (-d TEXT or -d @FILE)
  std::string proxy;
  std::string user;       // user[:password]
  std::string proxyUser;  // user[:password]
  std::string output;     // file for the body; standard output when empty
  int connectTimeout = 30000;
  bool includeHeaders = false;
  bool verbose = false;
  bool insecure = false;
  bool noRedirects = false;
  bool asynchronous = false;
};

// Parses argv; on a usage error returns nothing and sets error.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error);

extern const char* const UsageText;
