#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const HelpText =
    "Usage: orvane [options] URL\n"
    "Runs one HTTP or HTTPS request and writes the response body to standard output.\n"
    "\n"
    "Request\n"
    "  -X, --request METHOD      request method (default GET; POST with a body; HEAD with -I)\n"
    "  -H, --header 'Name: value'  extra request header line (repeatable)\n"
    "  -d, --data TEXT           body, sent as application/x-www-form-urlencoded unless a\n"
    "                            Content-Type header is given; pieces are joined with '&';\n"
    "                            @FILE reads a file without its line breaks, @- standard input\n"
    "      --data-binary TEXT    body; @FILE and @- are read byte for byte\n"
    "      --data-raw TEXT       body taken literally ('@' has no meaning)\n"
    "      --json TEXT           body sent as JSON (Content-Type and Accept application/json);\n"
    "                            @FILE and @- as with --data-binary\n"
    "  -A, --user-agent TEXT     User-Agent header\n"
    "  -e, --referer URL         Referer header\n"
    "      --accept TYPE         accepted media type (repeatable)\n"
    "  -b, --cookie DATA|FILE    send cookies: 'name=value; name2=value2', or those of a cookie\n"
    "                            file (Netscape format) that match the URL\n"
    "  -c, --cookie-jar FILE     write the cookies the response sets to FILE (Netscape format)\n"
    "      --compressed          ask for a compressed body (deflate, gzip, br, zstd) and decode "
    "it\n"
    "\n"
    "Authentication and proxy\n"
    "  -u, --user USER[:PASSWORD]  server credentials; without a password it is asked for on\n"
    "                            the terminal and not echoed\n"
    "      --basic, --digest     Basic with the first request (the default), or Digest\n"
    "  -x, --proxy [http://]HOST:PORT  HTTP proxy\n"
    "  -U, --proxy-user USER[:PASSWORD]  proxy credentials (password asked for when missing)\n"
    "\n"
    "Redirects\n"
    "  -L, --location            follow redirects (by default they are not followed: the\n"
    "                            redirect response itself is the result)\n"
    "      --max-redirs NUM      with -L, follow at most NUM redirects (the component follows\n"
    "                            at most 10); more end the request with exit status 47\n"
    "\n"
    "TLS\n"
    "  -k, --insecure            accept any server certificate: untrusted issuer (self-signed),\n"
    "                            wrong name or out of date\n"
    "      --insecure-name       accept a certificate for another host name only\n"
    "      --insecure-date       accept an expired or not yet valid certificate only\n"
    "      --cacert FILE         also trust the CA certificates in FILE (PEM)\n"
    "\n"
    "Output\n"
    "  -o, --output FILE         write the body to FILE (streamed: memory stays flat)\n"
    "  -O, --remote-name         write the body to a file named like the URL's last segment\n"
    "  -i, --include             write the response header lines before the body\n"
    "  -I, --head                send a HEAD request and write the response header lines\n"
    "  -w, --write-out FORMAT    after the transfer write FORMAT to standard output, with\n"
    "                            %{http_code} %{size_download} %{time_total} %{url_effective}\n"
    "                            %{content_type} %{num_redirects} %{exitcode} %{errormsg}\n"
    "                            %{num_connects} %{num_headers} %{remote_ip} %{remote_port}\n"
    "                            %{scheme} %{http_version} %{header_json} %{redirect_url}\n"
    "                            %{referer} %{method} %header{NAME} %{stderr} %{stdout}, \\n, "
    "%%;\n"
    "                            @FILE reads FORMAT from FILE\n"
    "  -f, --fail                no body for an HTTP status of 400 or more; exit status 22\n"
    "  -s, --silent              no progress bar and no error messages\n"
    "  -S, --show-error          with -s, still write error messages\n"
    "  -v, --verbose             write every event with its elapsed time, and the request ('>')\n"
    "                            and response ('<') header lines, to standard error; credentials\n"
    "                            are masked\n"
    "      --events json         write every event as a JSON line to standard error\n"
    "\n"
    "A progress bar appears on standard error when it is a terminal, the body is not written to\n"
    "that terminal, and the body takes longer than a second.\n"
    "\n"
    "Time-outs\n"
    "      --connect-timeout SECONDS  time allowed for connecting (fractions allowed)\n"
    "  -m, --max-time SECONDS    time allowed for the whole request (fractions allowed)\n"
    "\n"
    "Other\n"
    "      --async               run the request asynchronously (the main thread runs the\n"
    "                            message loop while a worker reads the response)\n"
    "  -h, --help                this text\n"
    "  -V, --version             the program's version\n"
    "\n"
    "Short options combine (-sS, -iv); --opt=value and -oFILE work; '--' ends the options.\n"
    "\n"
    "Exit status\n"
    "  0 the request completed (any HTTP status unless -f)   2 usage error\n"
    "  1 unsupported URL scheme or HTTP version   3 malformed URL   5 proxy name not resolved\n"
    "  6 host name not resolved   7 cannot connect (to the server or the proxy)\n"
    "  8 invalid server response   18 body cut short   22 HTTP status 400 or more with -f\n"
    "  23 cannot write the output   26 cannot read a -H or -b file   27 header line too long\n"
    "  28 time-out (-m, connect)\n"
    "  35 TLS handshake failed   43 request text refused (control bytes)\n"
    "  47 too many redirects   52 empty reply   56 connection lost while receiving\n"
    "  60 certificate not trusted\n"
    "  61 body not valid in its coding   65 other failure of the component\n"
    "  77 cannot read the --cacert file   130 interrupted (Ctrl-C; -o keeps the partial file)\n";

namespace {

enum LongOnly : int {
  OptDataBinary = 256,
  OptDataRaw,
  OptJson,
  OptAccept,
  OptBasic,
  OptDigest,
  OptMaxRedirs,
  OptInsecureName,
  OptInsecureDate,
  OptCacert,
  OptCompressed,
  OptAsync,
  OptEvents,
  OptConnectTimeout,
  OptReferer,
};

const char ShortOptions[] = ":X:H:d:A:b:c:u:x:U:Lio:OIsSfw:m:kvhVe:";

const option LongOptions[] = {
    {"request", required_argument, nullptr, 'X'},
    {"header", required_argument, nullptr, 'H'},
    {"data", required_argument, nullptr, 'd'},
    {"data-ascii", required_argument, nullptr, 'd'},
    {"data-binary", required_argument, nullptr, OptDataBinary},
    {"data-raw", required_argument, nullptr, OptDataRaw},
    {"json", required_argument, nullptr, OptJson},
    {"user-agent", required_argument, nullptr, 'A'},
    {"accept", required_argument, nullptr, OptAccept},
    {"cookie", required_argument, nullptr, 'b'},
    {"cookie-jar", required_argument, nullptr, 'c'},
    {"compressed", no_argument, nullptr, OptCompressed},
    {"user", required_argument, nullptr, 'u'},
    {"basic", no_argument, nullptr, OptBasic},
    {"digest", no_argument, nullptr, OptDigest},
    {"proxy", required_argument, nullptr, 'x'},
    {"proxy-user", required_argument, nullptr, 'U'},
    {"location", no_argument, nullptr, 'L'},
    {"max-redirs", required_argument, nullptr, OptMaxRedirs},
    {"insecure", no_argument, nullptr, 'k'},
    {"insecure-name", no_argument, nullptr, OptInsecureName},
    {"insecure-date", no_argument, nullptr, OptInsecureDate},
    {"cacert", required_argument, nullptr, OptCacert},
    {"output", required_argument, nullptr, 'o'},
    {"remote-name", no_argument, nullptr, 'O'},
    {"include", no_argument, nullptr, 'i'},
    {"head", no_argument, nullptr, 'I'},
    {"write-out", required_argument, nullptr, 'w'},
    {"fail", no_argument, nullptr, 'f'},
    {"silent", no_argument, nullptr, 's'},
    {"show-error", no_argument, nullptr, 'S'},
    {"verbose", no_argument, nullptr, 'v'},
    {"events", required_argument, nullptr, OptEvents},
    {"connect-timeout", required_argument, nullptr, OptConnectTimeout},
    {"max-time", required_argument, nullptr, 'm'},
    {"async", no_argument, nullptr, OptAsync},
    {"referer", required_argument, nullptr, OptReferer},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  errno = 0;
  seconds = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0;
}

bool ParseCount(const char* text, long& count) {
  char* end = nullptr;
  errno = 0;
  count = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && count >= -1;
}

// The option as the user typed it, for messages.
std::string OptionName(int code, int longIndex) {
  if (longIndex >= 0) return std::string("--") + LongOptions[longIndex].name;
  return std::string("-") + static_cast<char>(code);
}

// Applies one option with its value; false with error set when the value is not valid.
bool Apply(TOptions& o, int code, const char* value, const std::string& name, std::string& error) {
  switch (code) {
    case 'X':
      o.method = value;
      break;
    case 'H':
      o.headers.emplace_back(value);
      break;
    case 'd':
      o.data.push_back({TDataPart::TKind::Form, value});
      break;
    case OptDataBinary:
      o.data.push_back({TDataPart::TKind::Binary, value});
      break;
    case OptDataRaw:
      o.data.push_back({TDataPart::TKind::Raw, value});
      break;
    case OptJson:
      o.data.push_back({TDataPart::TKind::Json, value});
      break;
    case 'A':
      o.userAgent = value;
      break;
    case OptAccept:
      o.acceptTypes.emplace_back(value);
      break;
    case 'b':
      o.cookies.emplace_back(value);
      break;
    case 'c':
      o.cookieJar = value;
      break;
    case OptCompressed:
      o.compressed = true;
      break;
    case 'u':
      o.user = value;
      break;
    case OptBasic:
    case OptDigest:
      o.digest = code == OptDigest;
      break;
    case 'x':
      o.proxy = value;
      break;
    case 'U':
      o.proxyUser = value;
      break;
    case 'L':
      o.location = true;
      break;
    case OptMaxRedirs:
      if (ParseCount(value, o.maxRedirects)) break;
      error = "option " + name + ": expected a number of redirects (-1 for the default)";
      return false;
    case 'k':
      o.insecure = true;
      break;
    case OptInsecureName:
      o.insecureName = true;
      break;
    case OptInsecureDate:
      o.insecureDate = true;
      break;
    case OptCacert:
      o.caFile = value;
      break;
    case 'o':
      o.output = value;
      break;
    case 'O':
      o.remoteName = true;
      break;
    case 'i':
      o.includeHeaders = true;
      break;
    case 'I':
      o.head = true;
      break;
    case 'w':
      o.writeOut = value;
      break;
    case 'f':
      o.fail = true;
      break;
    case 's':
      o.silent = true;
      break;
    case 'S':
      o.showError = true;
      break;
    case 'v':
      o.verbose = true;
      break;
    case OptEvents:
      if (std::string(value) == "json") {
        o.jsonEvents = true;
        break;
      }
      error = "option " + name + ": the only format is json";
      return false;
    case OptConnectTimeout:
      if (ParseSeconds(value, o.connectTimeout)) break;
      error = "option " + name + ": expected a number of seconds";
      return false;
    case 'm':
      if (ParseSeconds(value, o.maxTime)) break;
      error = "option " + name + ": expected a number of seconds";
      return false;
    case OptAsync:
      o.asynchronous = true;
      break;
    case 'h':
      o.help = true;
      break;
    case 'V':
      o.version = true;
      break;
    case 'e':
    case OptReferer:
      o.referer = value;
      break;
  }
  return true;
}

// The option getopt_long stopped at, as typed.
std::string Offending(char** argv, int code) {
  const std::string word = argv[optind - 1] ? argv[optind - 1] : "";
  if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(code);
}

}  // namespace

std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error) {
  TOptions options;
  optind = 0;  // a full restart of the parser's state
  opterr = 0;
  int longIndex = -1;
  for (int code; (code = getopt_long(argc, argv, ShortOptions, LongOptions, &longIndex)) != -1;
       longIndex = -1) {
    if (code == '?') {
      error = "option " + Offending(argv, optopt) + ": is unknown";
      return std::nullopt;
    }
    if (code == ':') {
      error = "option " + Offending(argv, optopt) + ": requires a value";
      return std::nullopt;
    }
    if (!Apply(options, code, optarg, OptionName(code, longIndex), error)) return std::nullopt;
  }
  if (options.help || options.version) return options;
  if (optind >= argc) {
    error = "no URL given";
    return std::nullopt;
  }
  if (argc - optind > 1) {
    error = "one URL only (got '" + std::string(argv[optind + 1]) + "' too)";
    return std::nullopt;
  }
  options.url = argv[optind];
  return options;
}
