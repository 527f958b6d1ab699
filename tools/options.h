// The command line of the orvane program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "retry_policy.h"

// One piece of request body, in the order given; pieces are joined as their kinds say.
struct TDataPart {
  enum class TKind {
    Form,       // -d/--data: "@file" is read without CR and LF, "@-" from standard input
    Binary,     // --data-binary: "@file" is read as it is
    Raw,        // --data-raw: taken literally
    Json,       // --json: like --data-binary, and sent as JSON
    UrlEncode,  // --data-urlencode: "[name]=content" or "[name]@file", the content encoded
  };
  TKind kind;
  std::string text;
};

// Where one URL's body goes: the -o or -O given in the same position among those options.
struct TOutputChoice {
  std::string file;         // -o FILE
  bool remoteName = false;  // -O
};

struct TOptions {
  std::string url;     // the first URL (for a run, the transfer's own)
  std::string method;  // -X; empty: GET, POST with a body, HEAD with -I
  std::vector<std::string> headers;
  std::vector<std::string> acceptTypes;  // --accept
  std::vector<TDataPart> data;
  std::string userAgent;               // -A
  std::string referer;                 // -e, --referer
  std::optional<std::string> user;     // -u USER[:PASSWORD]
  bool digest = false;                 // --digest (the last of --basic and --digest counts)
  std::string proxy;                   // -x
  std::string proxyUser;               // -U USER[:PASSWORD]
  std::optional<std::string> noProxy;  // --noproxy: hosts that go direct, "" for none
  bool location = false;               // -L
  long maxRedirects = -1;              // --max-redirs; -1: the internet layer's own limit
  bool includeHeaders = false;         // -i
  bool head = false;                   // -I
  std::string output;                  // -o; standard output when empty
  bool remoteName = false;             // -O
  bool silent = false;                 // -s
  bool showError = false;              // -S
  bool fail = false;                   // -f
  std::string writeOut;                // -w
  double connectTimeout = 0;           // seconds; 0: the component's default
  double maxTime = 0;                  // seconds; 0: no limit
  bool insecure = false;               // -k
  bool insecureName = false;
  bool insecureDate = false;
  std::string caFile;                      // --cacert
  std::string clientCert;                  // --cert FILE (the part before a ':')
  std::string clientKey;                   // --key
  std::optional<std::string> keyPassword;  // --pass, or --cert's part after a ':'
  bool compressed = false;
  std::vector<std::string> cookies;  // -b: "name=value" text or a cookie file
  std::string cookieJar;             // -c
  bool asynchronous = false;
  bool verbose = false;
  bool jsonEvents = false;  // --events json
  bool help = false;
  bool version = false;
  std::string dumpHeader;              // -D: a file, or "-" for standard output
  std::vector<std::string> urls;       // in order: the words that are no options, and --url
  std::vector<TOutputChoice> outputs;  // -o and -O in order: the n-th is the n-th URL's
  std::vector<std::string> form;       // -F, as given
  bool getQuery = false;               // -G: the data goes into the URL's query
  bool failWithBody = false;           // --fail-with-body: -f that keeps the body (fail is set too)
  std::string bearer;                  // --oauth2-bearer TOKEN
  std::string range;                   // -r: the Range header's byte ranges
  bool createDirs = false;             // --create-dirs: -o's missing folders are made
  std::optional<uint64_t> maxFileSize;  // --max-filesize: a longer announced body exits 63
  TRetrySettings retry;                 // --retry, --retry-delay, --retry-max-time, ...
  std::string uploadFile;               // -T: sent with PUT; "-" for standard input
  std::optional<uint64_t> continueAt;   // -C OFFSET: the body from there on, added to the file
  bool continueAtFileSize = false;      // -C -: from the -o file's size
  unsigned protocols = 3;               // --proto: the protocol:: bits allowed (http and https)
  bool remoteHeaderName = false;        // -J: -O takes the Content-Disposition file name
  std::vector<std::string> resolve;     // --resolve HOST:PORT:ADDRESS
  unsigned addressFamily = 0;           // -4 or -6; 0 for either
  bool parallel = false;                // -Z: the URLs' transfers side by side
  std::string traceAscii;               // --trace-ascii FILE ("-" standard output, "%" error)
  long parallelMax = 50;                // --parallel-max: at most this many at once

  // Set for each transfer by the run, not by the command line.
  bool continuing = false;  // a later URL or attempt: -D appends to its file
};

// Parses argv (options and the URL in any order; "--" ends the options). On a usage error returns
// nothing and sets error to a one-line message.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error);

extern const char* const HelpText;

enum class TOptionKind { Unknown, Flag, WithValue };
// What an option word names: "--name" (the whole name) or "-c".
TOptionKind KindOfOption(const std::string& word);
