// Table-driven tests of the engine's pure parts: error mapping, request-side text checks,
// request targets, response parsing and queries, redirect rules, the body buffer.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>

#include <wininet.h>

#include "../../../platform/wininet/src/byte_ring.h"
#include "../../../platform/wininet/src/error_map.h"
#include "../../../platform/wininet/src/headers.h"
#include "../../../platform/wininet/src/no_proxy.h"
#include "../../../platform/wininet/src/proxy.h"
#include "../../../platform/wininet/src/query_info.h"
#include "../../../platform/wininet/src/redirects.h"
#include "../../../platform/wininet/src/request_target.h"
#include "../../../platform/wininet/src/response.h"
#include "../../../platform/wininet/src/response_framing.h"
#include "../../../platform/wininet/src/ring_pool.h"

namespace wininet {
namespace {

// The curl result alone does not decide the answer. Receive and send errors are refined by the
// socket's errno, and failed peer verification by the certificate check's result.
TEST(WininetErrorMap, MapsCurlResults) {
  struct Case {
    CURLcode result;
    // Filled as {errno, X.509 verify result}. An empty pair means that neither has anything to
    // add.
    FailureDetail detail;
    DWORD expected;
  };
  // Peer verification splits four ways: date faults, an issuer that cannot be trusted, a name
  // mismatch, and the general channel error that a revoked certificate gets. The name mismatch is
  // what remains when the verify result is X509_V_OK or unspecified. Likewise CURLE_RECV_ERROR
  // counts as a reset with ECONNRESET but as an abort with errno 0.
  const Case cases[] = {
      {CURLE_OK, {}, ERROR_SUCCESS},
      {CURLE_COULDNT_RESOLVE_HOST, {}, ERROR_INTERNET_NAME_NOT_RESOLVED},
      {CURLE_COULDNT_RESOLVE_PROXY, {}, ERROR_INTERNET_NAME_NOT_RESOLVED},
      {CURLE_COULDNT_CONNECT, {}, ERROR_INTERNET_CANNOT_CONNECT},
      {CURLE_OPERATION_TIMEDOUT, {}, ERROR_INTERNET_TIMEOUT},
      {CURLE_URL_MALFORMAT, {}, ERROR_INTERNET_INVALID_URL},
      {CURLE_UNSUPPORTED_PROTOCOL, {}, ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {CURLE_WEIRD_SERVER_REPLY, {}, ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {CURLE_GOT_NOTHING, {}, ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {CURLE_PARTIAL_FILE, {}, ERROR_INTERNET_CONNECTION_ABORTED},
      {CURLE_RECV_ERROR, {ECONNRESET, 0}, ERROR_INTERNET_CONNECTION_RESET},
      {CURLE_SEND_ERROR, {EPIPE, 0}, ERROR_INTERNET_CONNECTION_RESET},
      {CURLE_RECV_ERROR, {0, 0}, ERROR_INTERNET_CONNECTION_ABORTED},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_CERT_HAS_EXPIRED},
       ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_CERT_NOT_YET_VALID},
       ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
       ERROR_INTERNET_INVALID_CA},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
       ERROR_INTERNET_INVALID_CA},
      {CURLE_PEER_FAILED_VERIFICATION, {0, X509_V_OK}, ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_UNSPECIFIED},
       ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION,
       {0, X509_V_ERR_CERT_REVOKED},
       ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
      {CURLE_SSL_CACERT_BADFILE, {}, ERROR_INTERNET_INVALID_CA},
      {CURLE_SSL_CONNECT_ERROR, {}, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
      {CURLE_TOO_MANY_REDIRECTS, {}, ERROR_HTTP_REDIRECT_FAILED},
      {CURLE_ABORTED_BY_CALLBACK, {}, ERROR_INTERNET_OPERATION_CANCELLED},
      {CURLE_OUT_OF_MEMORY, {}, ERROR_NOT_ENOUGH_MEMORY},
      {CURLE_FAILED_INIT, {}, ERROR_INTERNET_INTERNAL_ERROR},
  };
  for (const Case& c : cases) {
    // The verify result is printed as well because several rows share one curl result.
    EXPECT_EQ(MapCurlResult(c.result, c.detail), c.expected)
        << "curl result " << c.result << " verify " << c.detail.verify_result;
  }
}

TEST(WininetHeaderBlock, SplitsValidBlocksAndRefusesFramingBytes) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string block;
    // An empty list means there is nothing to add, while no value means the block is refused; the
    // two must stay distinct.
    std::optional<Lines> expected;
  };
  // Splitting stops at the first blank line, so "B: ignored" is dropped without an error, and the
  // last line may lack its line break. A tab is accepted inside a value, other control bytes are
  // not. The row with the NUL passes its length, 8, explicitly; without it the string would end at
  // "A: nul" and be valid.
  const Case cases[] = {
      {"", Lines{}},
      {"\r\n\r\n", Lines{}},
      {"A: 1\r\n", Lines{"A: 1"}},
      {"A: 1\r\nB: two words\r\n\r\n", Lines{"A: 1", "B: two words"}},
      {"A: 1\r\n\r\nB: ignored\r\n", Lines{"A: 1"}},
      {"A: 1", Lines{"A: 1"}},
      {"A: tab\there", Lines{"A: tab\there"}},
      {"A: 1\nB: 2", std::nullopt},
      {"A: 1\rB: 2", std::nullopt},
      {std::string("A: nul\0x", 8), std::nullopt},
      {"A: bell\a", std::nullopt},
      {"no colon", std::nullopt},
      {": empty name", std::nullopt},
      {"Bad Name: x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHeaderBlock(c.block), c.expected) << c.block;
}

TEST(WininetAcceptTypes, JoinsUntilTheFirstNull) {
  const LPCSTR two[] = {"text/html", "*/*", nullptr};
  // The null in first place ends the array, so the entry behind it must not be read.
  const LPCSTR none[] = {nullptr, "ignored", nullptr};
  // A line break inside a type would begin a header line of its own, so the whole list is refused.
  const LPCSTR control[] = {"text/html\r\nX: y", nullptr};
  EXPECT_EQ(JoinAcceptTypes(two), "text/html, */*");
  EXPECT_EQ(JoinAcceptTypes(none), "");
  // A null array counts as an empty one and is not an error.
  EXPECT_EQ(JoinAcceptTypes(nullptr), "");
  EXPECT_EQ(JoinAcceptTypes(control), std::nullopt);
}

TEST(WininetRequestTarget, EscapesBytesNotAllowedAndKeepsEscapes) {
  // A percent sign passes through even when no valid escape follows, as in "%zz", so text that is
  // already escaped is not escaped twice. Other bytes are escaped one at a time: the two UTF-8
  // bytes C3 A9 become "%C3%A9". A missing leading slash is added, which also turns the empty
  // object into "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"/plain/path?q=1&r=2", "/plain/path?q=1&r=2"},
      {"relative", "/relative"},
      {"/a b", "/a%20b"},
      {"/%41%zz", "/%41%zz"},
      {"/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},
  };
  for (const auto& [object, target] : cases) EXPECT_EQ(EncodeRequestTarget(object), target);
  // An IPv6 literal needs brackets, or its colons would run into the port. The port is written
  // even where it is the scheme's default.
  EXPECT_EQ(BuildUrl(false, "::1", 8080, "/x"), "http://[::1]:8080/x");
  EXPECT_EQ(BuildUrl(true, "localhost", 443, "/"), "https://localhost:443/");
}

// Feeds the lines in order, as each one acts on the state the earlier ones left: the first is the
// status line, an indented one extends the header before it, and the empty one completes the
// response. A refused line fails the test but does not stop the parse.
Response ParsedResponse(std::initializer_list<const char*> lines) {
  Response response;
  for (const char* line : lines) EXPECT_TRUE(AddResponseLine(response, line));
  return response;
}

TEST(WininetResponse, ParsesStatusHeadersAndFolding) {
  const Response response =
      ParsedResponse({"HTTP/1.1 404 Not Found\r\n", "Set-Cookie: a=1\r\n", "set-cookie: b=2\r\n",
                      "X-Long: one\r\n", "  two\r\n", "\r\n"});
  // Set by the bare line break at the end of the list.
  EXPECT_TRUE(response.complete);
  EXPECT_EQ(response.status_code, 404);
  EXPECT_EQ(response.status_text, "Not Found");
  // The index counts from 0 among headers of the same name, whatever their case, so 1 picks the
  // second cookie.
  EXPECT_EQ(response.Header("SET-COOKIE", 1), "b=2");
  // The folded line loses its indentation and is joined to the value with a single space.
  EXPECT_EQ(response.Header("x-long"), "one two");
  EXPECT_EQ(response.Header("Set-Cookie", 2), std::nullopt);
  Response garbage;
  // A status line without a number is refused.
  EXPECT_FALSE(AddResponseLine(garbage, "HTTP/1.1 OK\r\n"));
}

TEST(WininetResponseFraming, ParsesContentLengthsAndRefusesTheInvalid) {
  const std::pair<std::string_view, std::optional<uint64_t>> lengths[] = {
      {" 0", 0},
      {" 42 ", 42},
      {"7, 7,7", 7},
      {"9223372036854775807", 9223372036854775807ull},
      {"9223372036854775808", std::nullopt},
      {"100000000000000000000000", std::nullopt},
      {"2, 5", std::nullopt},
      {"", std::nullopt},
      {"5x", std::nullopt},
      {"+5", std::nullopt},
      {"-1", std::nullopt},
      {"0x10", std::nullopt},
      {"5,", std::nullopt},
  };
  for (const auto& [value, expected] : lengths) {
    EXPECT_EQ(ParseContentLength(value), expected) << value;
  }
}

TEST(WininetResponseFraming, ChecksEachResponsesLines) {
  const auto verdict = [](std::initializer_list<std::string_view> lines) {
    ResponseFraming framing;
    DWORD result = ERROR_SUCCESS;
    for (std::string_view line : lines) {
      result = framing.Check(line);
      if (result != ERROR_SUCCESS) break;
    }
    return result;
  };
  constexpr DWORD kInvalid = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  EXPECT_EQ(verdict({"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "content-length:5\n", "\r\n"}),
            0u);
  EXPECT_EQ(verdict({"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "Content-Length: 5\r\n"}),
            kInvalid);
  EXPECT_EQ(verdict({"HTTP/1.1 200 OK\r\n", "X-Split: a\rX-Injected: 1\r\n"}), kInvalid);
  EXPECT_EQ(verdict({"HTTP/1.1 200 OK\r\n", std::string_view("X-Nul: a\0b\r\n", 12)}), kInvalid);
  EXPECT_EQ(verdict({std::string_view("HTTP/1.1 200 \0K\r\n", 17)}), kInvalid);
  // Each response of a transfer has a length of its own (a redirect's, then the final one's).
  EXPECT_EQ(verdict({"HTTP/1.1 302 Found\r\n", "Content-Length: 2\r\n", "\r\n",
                     "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n"}),
            0u);
  const std::string line(1000, 'h');
  ResponseFraming framing;
  DWORD result = framing.Check("HTTP/1.1 200 OK\r\n");
  size_t bytes = 17;
  while (result == ERROR_SUCCESS && bytes <= kMaxResponseHeaderBytes) {
    result = framing.Check(line);
    bytes += line.size();
  }
  EXPECT_EQ(result, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_GT(bytes, kMaxResponseHeaderBytes);
  EXPECT_EQ(framing.Check("HTTP/1.1 200 OK\r\n"), 0u);
}

TEST(WininetQueryInfo, FormatsAnswersAndReportsTheLengthNeeded) {
  const Response response =
      ParsedResponse({"HTTP/1.1 200 OK\r\n", "Content-Length: 12\r\n",
                      "WWW-Authenticate: Basic\r\n", "WWW-Authenticate: Digest\r\n", "\r\n"});
  char buffer[256];
  // `length` works both ways: the buffer's capacity going in; coming out, the text's length
  // without the terminator, or on ERROR_INSUFFICIENT_BUFFER the size needed with it.
  DWORD length = sizeof buffer;
  ASSERT_EQ(QueryResponseInfo(response, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr),
            ERROR_SUCCESS);
  const std::string crlf =
      "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nWWW-Authenticate: Basic\r\n"
      "WWW-Authenticate: Digest\r\n\r\n";
  EXPECT_EQ(std::string(buffer, length), crlf);
  EXPECT_EQ(buffer[length], '\0');

  length = sizeof buffer;
  ASSERT_EQ(QueryResponseInfo(response, HTTP_QUERY_RAW_HEADERS, buffer, &length, nullptr),
            ERROR_SUCCESS);
  // In this form each line ends in a NUL instead of a line break. The literal spells out the last
  // line's NUL, and `sizeof kZeros - 1` drops only the one the compiler adds. The terminator
  // checked below then follows directly, so the list ends in two NULs.
  constexpr char kZeros[] =
      "HTTP/1.1 200 OK\0Content-Length: 12\0WWW-Authenticate: Basic\0WWW-Authenticate: Digest\0";
  EXPECT_EQ(std::string(buffer, length), std::string(kZeros, sizeof kZeros - 1));
  EXPECT_EQ(buffer[length], '\0');

  length = 5;
  EXPECT_EQ(QueryResponseInfo(response, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr),
            ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, crlf.size() + 1);

  DWORD number = 0;
  // Two bytes cannot hold a DWORD. The refusal sets `length` to the size needed, and the next call
  // relies on that as its capacity.
  length = 2;
  EXPECT_EQ(QueryResponseInfo(response, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number,
                              &length, nullptr),
            ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof(DWORD));
  ASSERT_EQ(QueryResponseInfo(response, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number,
                              &length, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 200u);

  // Going in, the index says which header of that name to return; on success it moves to the next.
  // It becomes 1 after "Basic" and 2 after "Digest", and the failing third call leaves it at 2.
  DWORD index = 0;
  std::vector<std::string> challenges;
  for (;;) {
    // Has to be reset in each pass: "Basic" leaves 5 behind, too little for "Digest" and its
    // terminator.
    length = sizeof buffer;
    const DWORD result =
        QueryResponseInfo(response, HTTP_QUERY_WWW_AUTHENTICATE, buffer, &length, &index);
    if (result != ERROR_SUCCESS) {
      EXPECT_EQ(result, ERROR_HTTP_HEADER_NOT_FOUND);
      break;
    }
    challenges.emplace_back(buffer, length);
  }
  EXPECT_EQ(challenges, (std::vector<std::string>{"Basic", "Digest"}));
  EXPECT_EQ(index, 2u);

  // A known header that the response lacks and a query number that does not exist give different
  // errors.
  length = sizeof buffer;
  EXPECT_EQ(QueryResponseInfo(response, HTTP_QUERY_LOCATION, buffer, &length, nullptr),
            ERROR_HTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(QueryResponseInfo(response, 9999, buffer, &length, nullptr),
            ERROR_HTTP_INVALID_QUERY_REQUEST);
  // For a custom query the buffer carries the header's name in and its value out, so the name is
  // overwritten. The lower case shows that the match ignores case.
  std::strcpy(buffer, "content-length");
  length = sizeof buffer;
  ASSERT_EQ(QueryResponseInfo(response, HTTP_QUERY_CUSTOM, buffer, &length, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "12");
}

TEST(WininetRedirects, ChangesMethodAsTheStatusSays) {
  struct Case {
    int status;
    const char* method;
    const char* expected;
  };
  // A 301 or 302 turns POST into GET but a 302 leaves PUT alone, a 303 turns PUT into GET but
  // keeps HEAD, and 307 and 308 preserve the method.
  const Case cases[] = {{301, "POST", "GET"},  {302, "POST", "GET"}, {303, "PUT", "GET"},
                        {303, "HEAD", "HEAD"}, {302, "PUT", "PUT"},  {307, "POST", "POST"},
                        {308, "POST", "POST"}, {301, "GET", "GET"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RedirectMethod(c.status, c.method), c.expected) << c.status << " " << c.method;
  }
  EXPECT_TRUE(IsFollowedRedirect(307));
  // A 304 is in the 3xx range but answers a conditional request and names no new target.
  EXPECT_FALSE(IsFollowedRedirect(304));
}

TEST(WininetRedirects, ResolvesTargetsAndRefusesSchemeChanges) {
  struct Case {
    const char* current;
    const char* location;
    DWORD flags;
    DWORD error;
    const char* url;
  };
  // A relative location replaces the last path segment, so "c?x=1" seen from "/a/b" gives
  // "/a/c?x=1". Each flag permits one direction of scheme change, and a scheme other than http and
  // https has an error of its own.
  const Case cases[] = {
      {"http://h:81/a/b", "/c", 0, 0, "http://h:81/c"},
      {"http://h:81/a/b", "c?x=1", 0, 0, "http://h:81/a/c?x=1"},
      {"http://h:81/a", "http://other:82/d", 0, 0, "http://other:82/d"},
      {"http://h/a", "https://h/b", 0, ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR, ""},
      {"http://h/a", "https://h/b", INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, 0, "https://h/b"},
      {"https://h/a", "http://h/b", 0, ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, ""},
      {"https://h/a", "http://h/b", INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP, 0, "http://h/b"},
      {"http://h/a", "ftp://h/b", 0, ERROR_INTERNET_UNRECOGNIZED_SCHEME, ""},
  };
  for (const Case& c : cases) {
    // Starts at 0 because the rows that succeed expect to find it so after the call.
    DWORD error = 0;
    const auto target = ResolveRedirect(c.current, std::string(c.current).starts_with("https"),
                                        c.location, c.flags, error);
    EXPECT_EQ(error, c.error) << c.location;
    // A missing target compares as an empty string, so refused and resolved rows share one check.
    EXPECT_EQ(target ? target->url : "", c.url) << c.location;
  }
}

// Over the rounds more is written than read, so the 1000-byte ring fills up and its positions wrap
// round many times.
TEST(WininetByteRing, KeepsOrderAcrossWrapAndReservedSpace) {
  ByteRing ring(1000);
  std::string written, read;
  char chunk[300];
  for (int round = 0; round < 50; ++round) {
    // The pattern shifts by 7 from round to round, so bytes that are lost, repeated or swapped
    // show up in the final comparison.
    for (size_t i = 0; i < sizeof chunk; ++i) chunk[i] = static_cast<char>(round * 7 + i);
    // Wants 50 to 299 bytes, which fits `chunk`, but never asks for more than is free. With a full
    // ring the size is 0 and the round only reads.
    const size_t size = std::min<size_t>(50 + (round * 37) % 250, ring.Free());
    // The order matters: reserve, read, fill, commit. The read in between may return only bytes
    // committed in earlier rounds; in round 0 there are none.
    const ByteRing::Space space = ring.Reserve(size);
    char out[200];
    // Reading while the producer fills reserved space leaves that space alone.
    read.append(out, ring.Read(out, 20 + (round * 53) % 180));
    CopyInto(space, chunk, size);
    ring.Commit(size);
    written.append(chunk, size);
  }
  // Drains what the uneven sizes left behind, so that the two strings can be compared whole.
  std::vector<char> rest(ring.Size());
  read.append(rest.data(), ring.Read(rest.data(), rest.size()));
  EXPECT_EQ(read, written);
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(ring.Free(), 1000u);
}

// A dropped ring comes back cleared to the next taker of its size class, not while another share
// (a reader copying out) holds it; beyond the budget, dropped rings are freed.
TEST(WininetRingPool, ReusesDroppedRingsWithinItsBudget) {
  constexpr size_t kClass = 64 * 1024;
  RingPool pool(2 * kClass);
  std::shared_ptr<ByteRing> ring = pool.Take(40000);
  ASSERT_EQ(ring->Capacity(), kClass);
  ring->Commit(10);
  const ByteRing* block = ring.get();
  std::shared_ptr<ByteRing> reader = ring;
  ring.reset();
  EXPECT_EQ(pool.IdleBytes(), 0u);
  reader.reset();
  EXPECT_EQ(pool.IdleBytes(), kClass);
  const std::shared_ptr<ByteRing> again = pool.Take(kClass);
  EXPECT_EQ(again.get(), block);
  EXPECT_TRUE(again->Empty());
  std::vector<std::shared_ptr<ByteRing>> rings;
  for (int i = 0; i < 4; ++i) rings.push_back(pool.Take(kClass));
  rings.clear();
  EXPECT_EQ(pool.IdleBytes(), 2 * kClass);
}

}  // namespace
}  // namespace wininet

namespace {

// The environment is read once, when the session opens; later changes do not reach it.
TEST(WininetProxy, PreconfiguredProxiesComeFromTheEnvironmentAsItStoodAtOpen) {
  setenv("http_proxy", "proxy.test:3128", 1);
  setenv("https_proxy", "http://secure-proxy.test:8080", 1);
  setenv("no_proxy", "localhost, .internal.test", 1);
  const wininet::ProxyConfig config = wininet::ProxyFromEnvironment();
  unsetenv("http_proxy");
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  struct Case {
    bool secure;
    const char* host;
    const char* proxy;
  };
  const Case cases[] = {{false, "example.test", "http://proxy.test:3128"},
                        {true, "example.test", "http://secure-proxy.test:8080"},
                        {false, "localhost", ""},
                        {false, "a.internal.test", ""},
                        {false, "internal.test", ""},
                        {false, "notinternal.test", "http://proxy.test:3128"}};
  for (const auto& each : cases) {
    EXPECT_EQ(wininet::ProxyFor(config, each.secure, each.host), each.proxy) << each.host;
  }
  wininet::ProxyConfig named;
  named.proxy = "http://named.test:1";
  named.no_proxy = "*";  // an explicit proxy has no bypass list
  EXPECT_EQ(wininet::ProxyFor(named, true, "localhost"), "http://named.test:1");
}

// Upper-case HTTP_PROXY is never read; the lower-case name wins over the upper-case one; an empty
// value counts as unset; all_proxy serves a scheme without a proxy of its own.
TEST(WininetProxy, EnvironmentNamesAreReadAsCurlReadsThem) {
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  for (const char* name : names) unsetenv(name);
  setenv("HTTP_PROXY", "upper.test:1", 1);
  setenv("https_proxy", "lower.test:2", 1);
  setenv("HTTPS_PROXY", "upper.test:2", 1);
  setenv("all_proxy", "", 1);
  setenv("ALL_PROXY", "all.test:3", 1);
  setenv("NO_PROXY", "direct.test", 1);
  const wininet::ProxyConfig config = wininet::ProxyFromEnvironment();
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(wininet::ProxyFor(config, false, "example.test"), "http://all.test:3");
  EXPECT_EQ(wininet::ProxyFor(config, true, "example.test"), "http://lower.test:2");
  EXPECT_EQ(wininet::ProxyFor(config, true, "direct.test"), "");
}

TEST(WininetProxy, NoProxyListsMatchAsCurlsDo) {
  struct Case {
    const char* list;
    const char* host;
    bool direct;
  };
  const Case cases[] = {
      {"", "example.test", false},
      {"*", "anything.test", true},
      {"*", "[::1]", true},
      {"a.test,*", "b.test", false},  // "*" names every host only alone
      {"*.test", "a.test", false},    // no patterns
      {"example.test", "EXAMPLE.Test", true},
      {"example.test", "www.example.test", true},
      {"example.test", "notexample.test", false},
      {".example.test", "example.test", true},
      {".example.test", "a.b.example.test", true},
      {"example.test.", "example.test", true},
      {"example.test", "example.test.", true},
      {"www.example.test", "example.test", false},
      {"  a.test   b.test	,c.test", "b.test", true},
      {",,c.test,,", "c.test", true},
      {"localhost:8080", "localhost", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"0.1", "127.0.0.1", false},  // addresses never match by their tail
      {"localhost", "127.0.0.1", false},
      {"127.0.0.1", "localhost", false},
      {"127.0.0.0/8", "127.9.8.7", true},
      {"127.0.0.0/24", "127.0.1.1", false},
      {"10.0.0.0/7", "11.255.0.1", true},
      {"127.0.0.1/32", "127.0.0.1", true},
      {"127.0.0.1/33", "127.0.0.1", false},
      {"127.0.0.1/0", "127.0.0.1", true},  // 0 bits: the whole address
      {"10.0.0.0/0", "127.0.0.1", false},
      {"127.0.0.0/x", "127.0.0.1", false},
      {"::1", "[::1]", true},
      {"::1", "::1", true},
      {"[::1]", "[::1]", true},
      {"0:0:0:0:0:0:0:1", "[::1]", true},
      {"::1", "127.0.0.1", false},
      {"fd00::/8", "[fd12:3456::1]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"[fd00::]/7", "[fdff::1]", true},
      {"::1/129", "[::1]", false},
      {"::2/127", "[::3]", true},
      {"::2/128", "[::3]", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(wininet::NoProxyNames(each.list, each.host), each.direct)
        << "no_proxy=\"" << each.list << "\" host " << each.host;
  }
}

}  // namespace
