// The command line of the orvane program.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One piece of request body, in the order given; pieces are joined as their kinds say.
struct TDataPart {
  enum class TKind {
    Form,    // -d/--data: "@file" is read without CR and LF, "@-" from standard input
    Binary,  // --data-binary: "@file" is read as it is
    Raw,     // --data-raw: taken literally
    Json,    // --json: like --data-binary, and sent as JSON
  };
  TKind kind;
  std::string text;
};

struct TOptions {
  std::string url;
  std::string method;  // -X; empty: GET, POST with a body, HEAD with -I
  std::vector<std::string> headers;
  std::vector<std::string> acceptTypes;  // --accept
  std::vector<TDataPart> data;
  std::string userAgent;            // -A
  std::string referer;              // -e, --referer
  std::optional<std::string> user;  // -u USER[:PASSWORD]
  bool digest = false;              // --digest (the last of --basic and --digest counts)
  std::string proxy;                // -x
  std::string proxyUser;            // -U USER[:PASSWORD]
  bool location = false;            // -L
  long maxRedirects = -1;           // --max-redirs; -1: the internet layer's own limit
  bool includeHeaders = false;      // -i
  bool head = false;                // -I
  std::string output;               // -o; standard output when empty
  bool remoteName = false;          // -O
  bool silent = false;              // -s
  bool showError = false;           // -S
  bool fail = false;                // -f
  std::string writeOut;             // -w
  double connectTimeout = 0;        // seconds; 0: the component's default
  double maxTime = 0;               // seconds; 0: no limit
  bool insecure = false;            // -k
  bool insecureName = false;
  bool insecureDate = false;
  std::string caFile;  // --cacert
  bool compressed = false;
  std::vector<std::string> cookies;  // -b: "name=value" text or a cookie file
  std::string cookieJar;             // -c
  bool asynchronous = false;
  bool verbose = false;
  bool jsonEvents = false;  // --events json
  bool help = false;
  bool version = false;
};

// Parses argv (options and the URL in any order; "--" ends the options). On a usage error returns
// nothing and sets error to a one-line message.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error);

extern const char* const HelpText;
