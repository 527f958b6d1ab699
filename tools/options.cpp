/*
 * Turns the command line into a TOptions, or into one error message. ParseOptions drives
 * getopt_long over ShortOptions and LongOptions, and Apply stores each option by its code, with
 * the Parse functions reading the numbers. What spans several options, such as combinations and a
 * missing URL, is checked once all have been read. KindOfOption answers from the same two tables.
 * A new option therefore needs its table entry, a case in Apply and its lines in HelpText.
 */
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "form_data.h"
#include "protocols.h"

// main writes this to a stream as it stands, not through a format function, so its '%' signs need
// no doubling. Nothing ties it to the tables below: an option, default or limit that changes there
// or in Apply has to be changed here by hand.
const char* const HelpText =
    "Usage: orvane [options] URL...\n"
    "Runs HTTP or HTTPS requests, one URL after the other, and writes each response body to\n"
    "standard output.\n"
    "\n"
    "Request\n"
    "  -X, --request METHOD      request method (default GET; POST with a body; HEAD with -I)\n"
    "  -H, --header 'Name: value'  extra request header line (repeatable)\n"
    "  -d, --data TEXT           body, sent as application/x-www-form-urlencoded unless a\n"
    "                            Content-Type header is given; pieces are joined with '&';\n"
    "                            @FILE reads a file without its line breaks, @- standard input\n"
    "      --data-binary TEXT    body; @FILE and @- are read byte for byte\n"
    "      --data-raw TEXT       body taken literally ('@' has no meaning)\n"
    "      --data-urlencode TEXT  body piece, percent-encoded: CONTENT, =CONTENT, NAME=CONTENT,\n"
    "                            @FILE or NAME@FILE (the name is sent as it is)\n"
    "  -G, --get                 send the -d pieces in the URL's query, with GET (HEAD with -I)\n"
    "      --json TEXT           body sent as JSON (Content-Type and Accept application/json);\n"
    "                            @FILE and @- as with --data-binary\n"
    "  -F, --form NAME=VALUE     multipart/form-data body (POST), one part each (repeatable):\n"
    "                            NAME=@FILE sends a file, NAME=<FILE a file's text as the\n"
    "                            value; ;type=TYPE and ;filename=NAME may follow\n"
    "  -r, --range RANGES        ask for byte ranges only: 0-99, 100-, -500, 0-9,20-29\n"
    "  -T, --upload-file FILE    send FILE ('-': standard input) with PUT; a URL ending in '/'\n"
    "                            gets the file's name\n"
    "  -C, --continue-at OFFSET  ask for the body from OFFSET on and add it to the -o file;\n"
    "                            '-': from the file's size (a complete file stays as it is)\n"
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
    "      --oauth2-bearer TOKEN  Authorization: Bearer TOKEN\n"
    "  -x, --proxy [http://]HOST:PORT  HTTP proxy\n"
    "  -U, --proxy-user USER[:PASSWORD]  proxy credentials (password asked for when missing)\n"
    "      --noproxy LIST        hosts that go direct, in place of no_proxy (docs/proxies.md);\n"
    "                            also for the proxy of -x\n"
    "\n"
    "Names and addresses\n"
    "      --resolve HOST:PORT:ADDRESS  send requests for HOST:PORT to ADDRESS (several may be\n"
    "                            given, comma-separated) instead of resolving HOST (repeatable)\n"
    "  -4, --ipv4                resolve names to IPv4 addresses only\n"
    "  -6, --ipv6                resolve names to IPv6 addresses only\n"
    "\n"
    "Redirects\n"
    "      --proto LIST          the protocols allowed, redirects included: =https, -http,\n"
    "                            -all,+https (left to right); another one exits 1\n"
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
    "      --cert FILE[:PASSWORD]  client certificate (PEM, or PKCS#12 holding the key), for a\n"
    "                            server that asks for one\n"
    "      --key FILE            the client certificate's private key (PEM)\n"
    "      --pass PASSWORD       the password of an encrypted key or PKCS#12 file\n"
    "\n"
    "Output\n"
    "  -o, --output FILE         write the body to FILE (streamed: memory stays flat)\n"
    "  -O, --remote-name         write the body to a file named like the URL's last segment\n"
    "                            (with several URLs, the n-th -o or -O is the n-th URL's)\n"
    "  -J, --remote-header-name  with -O, the name the Content-Disposition line gives (without\n"
    "                            folders; an existing file is not overwritten: exit 23)\n"
    "      --url URL             one more URL, as if given without an option\n"
    "  -Z, --parallel            run the URLs' transfers side by side (not retried); the exit\n"
    "                            status is the first failure's\n"
    "      --parallel-max NUM    at most NUM at once (1 to 300, default 50)\n"
    "  -i, --include             write the response header lines before the body\n"
    "  -D, --dump-header FILE    write the response header lines to FILE ('-': standard output)\n"
    "  -I, --head                send a HEAD request and write the response header lines\n"
    "  -w, --write-out FORMAT    after the transfer write FORMAT to standard output, with\n"
    "                            %{http_code} %{size_download} %{time_total} %{url_effective}\n"
    "                            %{content_type} %{num_redirects} %{exitcode} %{errormsg}\n"
    "                            %{num_connects} %{num_headers} %{remote_ip} %{remote_port}\n"
    "                            %{scheme} %{http_version} %{header_json} %{redirect_url}\n"
    "                            %{referer} %{method} %header{NAME} %{stderr} %{stdout}, \\n, "
    "%%;\n"
    "                            %{json}: every variable as one JSON object;\n"
    "                            @FILE reads FORMAT from FILE\n"
    "  -f, --fail                no body for an HTTP status of 400 or more; exit status 22\n"
    "      --fail-with-body      exit status 22 for an HTTP status of 400 or more, with the body\n"
    "      --max-filesize BYTES  exit status 63 when the announced body is longer (k, M, G)\n"
    "      --create-dirs         make the missing folders of the -o file\n"
    "  -s, --silent              no progress bar and no error messages\n"
    "  -S, --show-error          with -s, still write error messages\n"
    "  -v, --verbose             write every event with its elapsed time, and the request ('>')\n"
    "                            and response ('<') header lines, to standard error; credentials\n"
    "                            are masked\n"
    "      --events json         write every event as a JSON line to standard error\n"
    "      --trace-ascii FILE    write the request and response, header lines and bytes, to\n"
    "                            FILE ('-': standard output, '%': standard error) as curl does\n"
    "\n"
    "A progress bar appears on standard error when it is a terminal, the body is not written to\n"
    "that terminal, and the body takes longer than a second.\n"
    "\n"
    "Time-outs\n"
    "      --connect-timeout SECONDS  time allowed for connecting (fractions allowed)\n"
    "      --retry NUM           try a transfer again up to NUM times after a transient failure:\n"
    "                            a time-out, a host not resolved, HTTP 408 429 500 502 503 504\n"
    "      --retry-delay SECONDS  wait this long before each retry (default 1 s, doubling)\n"
    "      --retry-max-time SECONDS  no retry once this long has passed since the first try\n"
    "      --retry-connrefused   a refused connection is transient too\n"
    "      --retry-all-errors    every failure is transient\n"
    "  -m, --max-time SECONDS    time allowed for the whole request (fractions allowed)\n"
    "\n"
    "Other\n"
    "      --async               run the request asynchronously (the main thread runs the\n"
    "                            message loop while a worker reads the response)\n"
    "  -K, --config FILE         read options from FILE ('-': standard input), one a line:\n"
    "                            'name value', 'name = \"value\"', '-o value'; '#' comments;\n"
    "                            'url URL' adds a URL\n"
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
    "  77 cannot read the --cacert file   130 interrupted (Ctrl-C; -o keeps the partial file)\n"
    "  33 -C: the server sends no range   49 malformed --resolve entry\n"
    "  63 the body is longer than --max-filesize\n";

namespace {

// The codes of table rows that return no letter. They start at 256, above every value a char can
// have, so they cannot collide with the letters, with the code 1 of plain words or with the '?'
// and ':' that getopt_long returns for errors. The numbers themselves carry no meaning, so the
// order is free.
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
  OptNoProxy,
  OptCert,
  OptKey,
  OptPass,
  OptUrl,
  OptDataUrlencode,
  OptFailWithBody,
  OptOauth2Bearer,
  OptCreateDirs,
  OptMaxFilesize,
  OptRetry,
  OptRetryDelay,
  OptRetryMaxTime,
  OptRetryConnrefused,
  OptRetryAllErrors,
  OptProto,
  OptResolve,
  OptParallelMax,
  OptTraceAscii,
  OptReferer,
};

// "-": the words that are no options come in order, as code 1, among the options.
const char ShortOptions[] = "-:X:H:d:A:b:c:u:x:U:Lio:OIsSfw:m:kvhVD:F:GK:r:T:C:J46Ze:";

// Where a row holds a letter, the long and the short form share one case in Apply; --referer has a
// code of its own beside 'e'. The third column is null so that getopt_long returns the code
// instead of storing it. getopt_long also takes a shortened name while its beginning is
// unambiguous, so a new name can make a short form in use ambiguous. The last row ends the table,
// for getopt_long and for the loop in KindOfOption.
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
    {"noproxy", required_argument, nullptr, OptNoProxy},
    {"location", no_argument, nullptr, 'L'},
    {"max-redirs", required_argument, nullptr, OptMaxRedirs},
    {"insecure", no_argument, nullptr, 'k'},
    {"insecure-name", no_argument, nullptr, OptInsecureName},
    {"insecure-date", no_argument, nullptr, OptInsecureDate},
    {"cacert", required_argument, nullptr, OptCacert},
    {"cert", required_argument, nullptr, OptCert},
    {"key", required_argument, nullptr, OptKey},
    {"pass", required_argument, nullptr, OptPass},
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
    {"dump-header", required_argument, nullptr, 'D'},
    {"url", required_argument, nullptr, OptUrl},
    {"form", required_argument, nullptr, 'F'},
    {"data-urlencode", required_argument, nullptr, OptDataUrlencode},
    {"get", no_argument, nullptr, 'G'},
    {"config", required_argument, nullptr, 'K'},
    {"fail-with-body", no_argument, nullptr, OptFailWithBody},
    {"oauth2-bearer", required_argument, nullptr, OptOauth2Bearer},
    {"range", required_argument, nullptr, 'r'},
    {"create-dirs", no_argument, nullptr, OptCreateDirs},
    {"max-filesize", required_argument, nullptr, OptMaxFilesize},
    {"retry", required_argument, nullptr, OptRetry},
    {"upload-file", required_argument, nullptr, 'T'},
    {"continue-at", required_argument, nullptr, 'C'},
    {"proto", required_argument, nullptr, OptProto},
    {"remote-header-name", no_argument, nullptr, 'J'},
    {"resolve", required_argument, nullptr, OptResolve},
    {"ipv4", no_argument, nullptr, '4'},
    {"ipv6", no_argument, nullptr, '6'},
    {"parallel", no_argument, nullptr, 'Z'},
    {"parallel-max", required_argument, nullptr, OptParallelMax},
    {"trace-ascii", required_argument, nullptr, OptTraceAscii},
    {"retry-delay", required_argument, nullptr, OptRetryDelay},
    {"retry-max-time", required_argument, nullptr, OptRetryMaxTime},
    {"retry-connrefused", no_argument, nullptr, OptRetryConnrefused},
    {"retry-all-errors", no_argument, nullptr, OptRetryAllErrors},
    {nullptr, 0, nullptr, 0},
};

// The whole text must be a number: 2.5 passes, 2.5s and an empty text do not. strtod also takes
// inf and nan, which isfinite refuses, and errno catches a number out of range. seconds is written
// even when the result is false, so the caller must not use it then.
bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would look like a failure.
  errno = 0;
  seconds = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0;
}

// A byte count with curl's suffixes: k, M, G (powers of 1024).
bool ParseSize(const char* text, std::optional<uint64_t>& size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long count = std::strtoull(text, &end, 10);
  // strtoull would turn -1 into a huge count instead of failing, so the minus is refused here. On
  // failure size is left as it was.
  if (errno != 0 || end == text || text[0] == '-') return false;
  // At most one suffix letter may follow, in either case: 10k is 10 shifted by 10 bits, 10240,
  // while 10kB gives shift -1 and fails.
  const std::string suffix = end;
  const int shift = suffix == ""                     ? 0
                    : suffix == "k" || suffix == "K" ? 10
                    : suffix == "m" || suffix == "M" ? 20
                    : suffix == "g" || suffix == "G" ? 30
                                                     : -1;
  // The limit is shifted down rather than the count up, so the test itself cannot overflow. With G
  // the largest count is 17179869183; one more would not fit 64 bits. The test for -1 comes first
  // because shifting by a negative amount is undefined.
  if (shift < 0 || count > (UINT64_MAX >> shift)) return false;
  size = static_cast<uint64_t>(count) << shift;
  return true;
}

// Takes a whole decimal number from -1 up, with nothing after it. The -1 is let through for
// --max-redirs, where it means the default; callers that need 0 or more go through ParseWhole.
// Like ParseSeconds, it writes its result before judging it.
bool ParseCount(const char* text, long& count) {
  char* end = nullptr;
  errno = 0;
  count = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && count >= -1;
}

// --cert FILE[:PASSWORD], as curl reads it: the first ':' ends the file name.
void SplitCertificate(TOptions& o, const std::string& value) {
  // Without a ':' substr takes the whole value and the password is left alone, so one given with
  // --pass stays. With a ':' the password is replaced, even by an empty text: of --pass and --cert
  // FILE:PASSWORD the later one counts.
  const size_t colon = value.find(':');
  o.clientCert = value.substr(0, colon);
  if (colon != std::string::npos) o.keyPassword = value.substr(colon + 1);
}

// A whole number of seconds or attempts, 0 or more.
bool ParseWhole(const char* text, long& number) {
  return ParseCount(text, number) && number >= 0;
}

// The option as the user typed it, for messages.
std::string OptionName(int code, int longIndex) {
  // longIndex is -1 unless a long option was read. The name comes from the table, so a shortened
  // --max-t is reported in full as --max-time.
  if (longIndex >= 0) return std::string("--") + LongOptions[longIndex].name;
  return std::string("-") + static_cast<char>(code);
}

// Applies one option with its value; false with error set when the value is not valid.
bool Apply(TOptions& o, int code, const char* value, const std::string& name, std::string& error) {
  // value is null for options without one, so only the cases of options that require a value may
  // read it. Options that may be repeated append to a list and keep their order; a single value is
  // overwritten by the last one given. A failing case writes error and returns at once. A code
  // without a case, such as 'K', counts as valid and changes nothing.
  switch (code) {
    case 'X':
      o.method = value;
      break;
    case 'H':
      o.headers.emplace_back(value);
      break;
    case 'd':
      // The body options share one list, so their pieces keep the order of the command line across
      // -d, --json and the rest; the kind records which option each text came from.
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
      // --basic and --digest undo each other: the later one decides.
      o.digest = code == OptDigest;
      break;
    case 'x':
      o.proxy = value;
      break;
    case 'U':
      o.proxyUser = value;
      break;
    case OptNoProxy:
      o.noProxy = value;
      break;
    case 'L':
      o.location = true;
      break;
    case OptMaxRedirs:
      // ParseCount stores straight into the options; on a failure the value left there does not
      // matter, because ParseOptions then returns nothing.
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
    case OptCert:
      SplitCertificate(o, value);
      break;
    case OptKey:
      o.clientKey = value;
      break;
    case OptPass:
      o.keyPassword = value;
      break;
    case OptCacert:
      o.caFile = value;
      break;
    case 'o':
      // output holds the last -o alone, while outputs takes each -o and -O in order, the order
      // HelpText refers to when it pairs the n-th of them with the n-th URL.
      o.output = value;
      o.outputs.push_back({value, false});
      break;
    case 'O':
      o.remoteName = true;
      // No name is known here; true marks the entry as a -O, so that it still takes its place in
      // the order.
      o.outputs.push_back({"", true});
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
    case 'D':
      o.dumpHeader = value;
      break;
    case OptDataUrlencode:
      o.data.push_back({TDataPart::TKind::UrlEncode, value});
      break;
    case 'G':
      o.getQuery = true;
      break;
    case OptFailWithBody:
      o.failWithBody = true;
      break;
    case OptOauth2Bearer:
      o.bearer = value;
      break;
    case 'r':
      // A range without a dash is taken as "from there to the end", as curl takes it.
      o.range = std::strchr(value, '-') ? value : std::string(value) + "-";
      break;
    case OptCreateDirs:
      o.createDirs = true;
      break;
    case OptMaxFilesize:
      // The size is an optional, so a 0 given by the user differs from no limit given.
      if (ParseSize(value, o.maxFileSize)) break;
      error = "option " + name + ": expected a number of bytes (k, M or G may follow)";
      return false;
    case OptRetry:
      if (ParseWhole(value, o.retry.count)) break;
      error = "option " + name + ": expected a number of retries";
      return false;
    case OptRetryDelay:
      if (ParseWhole(value, o.retry.delaySeconds)) break;
      error = "option " + name + ": expected a whole number of seconds";
      return false;
    case OptRetryMaxTime:
      if (ParseWhole(value, o.retry.maxTimeSeconds)) break;
      error = "option " + name + ": expected a whole number of seconds";
      return false;
    case OptRetryConnrefused:
      o.retry.connectionRefused = true;
      break;
    case OptRetryAllErrors:
      o.retry.allErrors = true;
      break;
    case 'C':
      // The flag is set anew each time, so a later -C 500 undoes an earlier '-'. For '-' the ||
      // skips ParseSize, which would refuse it, and continueAt keeps what it had.
      o.continueAtFileSize = std::string(value) == "-";
      if (o.continueAtFileSize || ParseSize(value, o.continueAt)) break;
      error = "option " + name + ": expected a byte offset or '-'";
      return false;
    case OptTraceAscii:
      o.traceAscii = value;
      break;
    case 'Z':
      o.parallel = true;
      break;
    case OptParallelMax:
      // curl takes 1 to 300, a number out of that range as 50.
      if (!ParseWhole(value, o.parallelMax)) {
        error = "option " + name + ": expected a number of transfers";
        return false;
      }
      // Bad numbers part here: text such as 5x or -1 has already failed above, while 0 or 301 is
      // accepted and becomes 50.
      if (o.parallelMax < 1 || o.parallelMax > 300) o.parallelMax = 50;
      break;
    case OptResolve:
      o.resolve.emplace_back(value);
      break;
    case '4':
    case '6':
      o.addressFamily = code == '4' ? 4 : 6;
      break;
    case 'J':
      o.remoteHeaderName = true;
      break;
    case OptProto:
      // Each --proto replaces the result of an earlier one; lists are not added up.
      o.protocols = AllowedProtocols(value);
      break;
    case 'T':
      o.uploadFile = value;
      break;
    case 'F':
      // Parsed here only to refuse a text without '=' as a usage error, before any transfer
      // starts. The result is thrown away and the text itself is kept, in the form BuildFormBody
      // parses. The file of NAME=@FILE is not opened yet, so a missing one passes here.
      if (ParseFormField(value)) {
        o.form.emplace_back(value);
        break;
      }
      error = "option " + name + ": expected NAME=VALUE, NAME=@FILE or NAME=<FILE";
      return false;
    // Code 1 is a plain word, returned in its place because of the '-' that opens ShortOptions.
    // Sharing the case with --url keeps these URLs in one list in the order given.
    case 1:
    case OptUrl:
      o.urls.emplace_back(value);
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
  // A long option is cut at '=', so --bogus=1 is reported as --bogus.
  if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
  // A short one is named by its letter alone, as it may stand inside a group: -sQ gives -Q.
  return std::string("-") + static_cast<char>(code);
}

// Options that ask for different request bodies or methods, as curl refuses them.
std::string CombinationError(const TOptions& o) {
  // The first conflict found is reported; an empty text means none. The tests look at what was
  // collected, not at the order of the options. -d and --json fill the same list, so one test
  // covers both.
  if (!o.form.empty() && !o.data.empty()) return "-F and -d (or --json) cannot be combined";
  if (!o.form.empty() && o.getQuery) return "-F and -G cannot be combined";
  if (!o.uploadFile.empty() && (!o.data.empty() || !o.form.empty())) {
    return "-T cannot be combined with -d, --json or -F";
  }
  if (o.fail && o.failWithBody) return "-f and --fail-with-body cannot be combined";
  return "";
}

}  // namespace

// The word is compared as a whole: --outp, --output=x, -sS and -oFILE are Unknown here although
// getopt_long takes them, and so is a bare '--'. The answers come from the parser's own tables, so
// a change there reaches this function by itself.
TOptionKind KindOfOption(const std::string& word) {
  if (word.starts_with("--")) {
    for (const option* o = LongOptions; o->name; ++o) {
      if (word.compare(2, std::string::npos, o->name) != 0) continue;
      return o->has_arg == required_argument ? TOptionKind::WithValue : TOptionKind::Flag;
    }
    return TOptionKind::Unknown;
  }
  const char* letters = ShortOptions + 2;  // past "-:"
  // ':' has to be refused by hand: it occurs in ShortOptions as the mark for a value, so strchr
  // would find it as if it were an option.
  if (word.size() != 2 || word[0] != '-' || word[1] == ':') return TOptionKind::Unknown;
  const char* found = std::strchr(letters, word[1]);
  if (!found) return TOptionKind::Unknown;
  // In ShortOptions a ':' behind a letter means that it takes a value: X does, L does not. Behind
  // the last character stands the closing null, so the look ahead stays inside the array.
  return found[1] == ':' ? TOptionKind::WithValue : TOptionKind::Flag;
}

// Works on getopt_long's global state (optind, opterr, optopt, optarg), so two calls must not run
// at the same time. argv needs a null after its last word, and its first word is taken as the
// program's name and skipped. On failure error holds one message without the program's name, which
// main puts in front.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error) {
  TOptions options;
  optind = 0;  // a full restart of the parser's state
  opterr = 0;
  int longIndex = -1;
  // getopt_long sets longIndex only for a long option, so it goes back to -1 after each round;
  // otherwise a short option after --retry would be named --retry in its error message.
  for (int code; (code = getopt_long(argc, argv, ShortOptions, LongOptions, &longIndex)) != -1;
       longIndex = -1) {
    if (code == '?') {
      error = "option " + Offending(argv, optopt) + ": is unknown";
      return std::nullopt;
    }
    // The ':' after the '-' in ShortOptions makes getopt_long return ':' for a missing value;
    // without it that case would also come as '?' and be reported as unknown.
    if (code == ':') {
      error = "option " + Offending(argv, optopt) + ": requires a value";
      return std::nullopt;
    }
    if (!Apply(options, code, optarg, OptionName(code, longIndex), error)) return std::nullopt;
  }
  // Plain words before '--' have come through the loop as code 1. What is left from optind on
  // stands after '--', where a word such as -x is a URL too.
  for (int i = optind; i < argc; ++i) options.urls.emplace_back(argv[i]);
  // Help and version need no URL and return before the checks below, but a bad option given along
  // with them has already failed.
  if (options.help || options.version) return options;
  if (!CombinationError(options).empty()) {
    error = CombinationError(options);
    return std::nullopt;
  }
  // From here on fail is true for both options and failWithBody tells them apart. The line has to
  // follow CombinationError, which refuses the two together: placed before it, --fail-with-body
  // alone would be refused as if -f had been given.
  options.fail = options.fail || options.failWithBody;
  if (options.urls.empty()) {
    error = "no URL given";
    return std::nullopt;
  }
  options.url = options.urls.front();
  return options;
}
