// Requests through the layer alone against the loopback servers, each in a synchronous and an
// asynchronous session.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fixtures/isolated_network.h>
#include <fixtures/servers.h>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "../../../platform/wininet/src/engines.h"
#include "client.h"

namespace engine_test {
namespace {

// Takes its Mode as the test parameter, so a TEST_P below runs once for each value listed in
// INSTANTIATE_TEST_SUITE_P at the end. A test hands GetMode() to its Client and branches on it
// where the two modes must differ.
class WininetRequests : public testing::TestWithParam<Mode> {
 protected:
  // Runs once, before the first test of the suite, so the variable is in place before a test opens
  // its Client. The last argument 1 replaces a value the environment already holds; without the
  // fixture's CA the https cases that expect success could not trust the server.
  static void SetUpTestSuite() {
    setenv("ORVANE_CA_FILE", fixtures::StartNginx().ca_file.c_str(), 1);
  }
  Mode GetMode() const { return GetParam(); }
};

// True when `expected` occurs in `actual` in this order (other statuses may come between).
bool InOrder(const std::vector<DWORD>& actual, const std::vector<DWORD>& expected) {
  // Taking the earliest match for each expected status is enough, because it leaves the longest
  // remainder for the ones after it. With actual {60, 10, 11, 20} and expected {10, 20}, the
  // search stops at index 1, goes on from index 2 and ends at index 3. An empty expected list
  // gives true.
  auto position = actual.begin();
  for (DWORD status : expected) {
    position = std::find(position, actual.end(), status);
    if (position == actual.end()) return false;
    // Steps past the match, so a status listed twice must also occur twice: {10, 10} is not found
    // in {10, 11}.
    ++position;
  }
  return true;
}

// Used for the failure message of the order check, where a bare vector of numbers would be harder
// to set against the expected list.
std::string Describe(const std::vector<DWORD>& statuses) {
  std::string text;
  for (DWORD status : statuses) text += std::to_string(status) + " ";
  return text;
}

TEST_P(WininetRequests, MethodsEchoHeadersAndBodies) {
  const auto& httpbin = fixtures::StartHttpbin();
  struct Case {
    // echoed_method carries its own JSON quotes, so it can be appended straight to "\"method\":"
    // when the echo is searched.
    std::string method, body, echoed_method;
  };
  const Case cases[] = {{"GET", "", "\"GET\""},
                        {"POST", "posted=1&b=2", "\"POST\""},
                        {"PUT", "put body", "\"PUT\""},
                        {"DELETE", "", "\"DELETE\""}};
  Client client(GetMode());
  for (const Case& c : cases) {
    // The header block ends in an extra empty line. The request must still go out whole, with both
    // header lines intact and the body after them.
    const Outcome outcome =
        client.Run({.host = httpbin.host,
                    .port = httpbin.port,
                    .method = c.method,
                    .path = "/anything/x?q=1",
                    .headers = "X-Test-One: first\r\nX-Test-Two: second value\r\n\r\n",
                    .body = c.body});
    // An assertion, not an expectation: after a failed request the searches in the body would add
    // noise and tell nothing new.
    ASSERT_EQ(outcome.error, 0u) << c.method;
    EXPECT_EQ(outcome.status, 200u);
    EXPECT_NE(outcome.body.find("\"method\":" + c.echoed_method), std::string::npos)
        << outcome.body;
    EXPECT_NE(outcome.body.find("\"X-Test-Two\":\"second value\""), std::string::npos);
    EXPECT_NE(outcome.body.find("\"User-Agent\":\"engine-test\""), std::string::npos);
    // GET and DELETE are sent without a body here, so there is no data to look for in their echo.
    if (!c.body.empty()) {
      EXPECT_NE(outcome.body.find("\"data\":\"" + c.body + "\""), std::string::npos)
          << outcome.body;
    }
  }
  // A HEAD answer may announce a length but carries no body, so the read must end at once with
  // nothing instead of waiting for bytes.
  const Outcome head =
      client.Run({.host = httpbin.host, .port = httpbin.port, .method = "HEAD", .path = "/get"});
  EXPECT_EQ(head.error, 0u);
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
}

TEST_P(WininetRequests, NotifiesProgressInOrderOnTheRightThreads) {
  const auto& nginx = fixtures::StartNginx();
  Client client(GetMode());
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), nginx.host.c_str(), nginx.http_port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // The recorder's address is the request's context value, which ties the notifications of this
  // handle to this recorder. It therefore has to outlive the handle, including the closing
  // notification that is awaited below.
  HINTERNET request = HttpOpenRequestA(connection, "GET", nginx.File(300000).c_str(), nullptr,
                                       nullptr, nullptr, 0, reinterpret_cast<DWORD_PTR>(&recorder));
  ASSERT_NE(request, nullptr);
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);
  std::string body;
  ASSERT_EQ(client.ReadAll(request, recorder, body), 0u);
  EXPECT_EQ(body, fixtures::Pattern(0, 300000));
  ASSERT_TRUE(InternetCloseHandle(request));
  InternetCloseHandle(connection);
  // In an asynchronous session the closing notification may come after InternetCloseHandle has
  // returned. Waiting for it makes the copies of statuses and threads below complete, and keeps
  // the recorder alive until its last use.
  ASSERT_TRUE(recorder.WaitStatus(INTERNET_STATUS_HANDLE_CLOSING));

  const std::vector<DWORD> statuses = recorder.Statuses();
  // Status values in the order one plain request must report them. InOrder tolerates others in
  // between, so an additional notification does not fail the test, while a missing or swapped one
  // does.
  std::vector<DWORD> expected = {60, 10, 11, 20, 21, 30, 31, 40, 41};
  if (GetMode() == Mode::kAsync) expected.push_back(INTERNET_STATUS_REQUEST_COMPLETE);
  // Without INTERNET_FLAG_KEEP_CONNECTION the connection closes while the request is open.
  expected.insert(expected.end(),
                  {INTERNET_STATUS_CLOSING_CONNECTION, INTERNET_STATUS_CONNECTION_CLOSED,
                   INTERNET_STATUS_HANDLE_CLOSING});
  EXPECT_TRUE(InOrder(statuses, expected)) << Describe(statuses);
  // InOrder alone would accept further notifications after the closing one or a second closing.
  // These two checks rule that out: it is the last status and comes exactly once.
  EXPECT_EQ(statuses.back(), INTERNET_STATUS_HANDLE_CLOSING);
  EXPECT_EQ(recorder.Count(INTERNET_STATUS_HANDLE_CLOSING), 1u);
  const auto threads = recorder.Threads();
  // Counts the notifications delivered on the test's own thread. A synchronous session must
  // deliver all of them there, an asynchronous one none.
  const auto on_caller = std::count(threads.begin(), threads.end(), std::this_thread::get_id());
  if (GetMode() == Mode::kSync) {
    EXPECT_EQ(recorder.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u);
    EXPECT_EQ(static_cast<size_t>(on_caller), threads.size());
  } else {
    EXPECT_EQ(on_caller, 0);
  }
}

TEST_P(WininetRequests, AuthenticatesWithCredentialsUnlessNoAuth) {
  const auto& httpbin = fixtures::StartHttpbin();
  struct Case {
    const char* path;
    const char* user;
    const char* password;
    DWORD flags;
    DWORD status;
  };
  // The rows share one session and their order matters. The wrong password, the empty credentials
  // and INTERNET_FLAG_NO_AUTH all come after a row that succeeded, so credentials or an answer
  // kept from an earlier request would turn an expected 401 into 200.
  const Case cases[] = {
      {"/basic-auth/u/p", "", "", 0, 401},
      {"/basic-auth/u/p", "u", "p", 0, 200},
      {"/basic-auth/u/p", "u", "wrong", 0, 401},
      {"/basic-auth/u/p", "u", "p", INTERNET_FLAG_NO_AUTH, 401},
      {"/digest-auth/auth/u/p", "", "", 0, 401},
      {"/digest-auth/auth/u/p", "u", "p", 0, 200},
      {"/digest-auth/auth/u/p", "u", "p", INTERNET_FLAG_NO_AUTH, 401},
  };
  Client client(GetMode());
  for (const Case& c : cases) {
    const Outcome outcome = client.Run({.host = httpbin.host,
                                        .port = httpbin.port,
                                        .path = c.path,
                                        .flags = c.flags,
                                        .user = c.user,
                                        .password = c.password});
    EXPECT_EQ(outcome.error, 0u) << c.path;
    EXPECT_EQ(outcome.status, c.status) << c.path << " " << c.user << " " << c.flags;
    // A 401 that remains is an ordinary response with error 0, and the caller can still read the
    // challenge in its headers.
    if (c.status == 401) {
      EXPECT_NE(outcome.raw_headers.find("WWW-Authenticate:"), std::string::npos);
    }
  }
}

// A token of the Digest server's own for each run, so that repeated runs count apart.
std::string FreshDigestToken(const std::string& name) {
  static std::atomic<int> serial = 0;
  return name + "-" + std::to_string(++serial);
}

// Each Digest answer the layer sends is checked by the server under the algorithm its challenge
// names; one send costs the probe and at most one answer, also when the answer is called stale.
// Digest wins over a Basic challenge beside it, and a redirect's target is answered for its own
// path.
TEST_P(WininetRequests, DigestAnswersVerifyUnderTheChallengesAlgorithm) {
  const auto& digest = fixtures::StartDigestServer();
  struct Case {
    std::string path;  // algorithm and mode
    DWORD status;
  };
  // Six algorithms in two modes make twelve cases, and the three special ones below bring them to
  // fifteen.
  std::vector<Case> cases;
  for (const char* algorithm :
       {"MD5", "MD5-sess", "SHA-256", "SHA-256-sess", "SHA-512-256", "SHA-512-256-sess"}) {
    cases.push_back({std::string("/") + algorithm + "/auth", 200});
    cases.push_back({std::string("/") + algorithm + "/userhash", 200});
  }
  cases.push_back({"/MD5/both", 200});
  cases.push_back({"/redirect/SHA-256/auth", 200});
  // The server verifies the answer but still refuses it as stale. The final status is therefore
  // 401, while the tally has to show the same two requests and one verified answer as the
  // successful rows.
  cases.push_back({"/SHA-256/stale", 401});
  Client client(GetMode());
  for (const Case& c : cases) {
    const std::string token = FreshDigestToken(ModeName(GetMode()));
    // The token becomes the last path segment, as in "/MD5/auth/" plus the token, and is the key
    // under which the server's tally is read back after the request.
    const Outcome outcome = client.Run({.host = digest.host,
                                        .port = digest.port,
                                        .path = c.path + "/" + token,
                                        .user = "user",
                                        .password = "passwd"});
    const fixtures::DigestTally tally = digest.Tally(token);
    EXPECT_EQ(outcome.error, 0u) << c.path;
    EXPECT_EQ(outcome.status, c.status) << c.path;
    // Two requests are the probe without an answer and the one with it. More would mean the layer
    // kept trying, for instance after the stale challenge; fewer would mean no answer was sent.
    EXPECT_EQ(tally.requests, 2) << c.path;
    EXPECT_EQ(tally.verified, 1) << c.path;
    EXPECT_EQ(tally.failed, 0) << c.path;
  }
}

TEST_P(WininetRequests, CookiesStayInTheSessionUnlessTheRequestOptsOut) {
  const auto& httpbin = fixtures::StartHttpbin();
  Client client(GetMode());
  // The cookie arrives on a redirect. With automatic redirects off, the 302 itself is the result,
  // so the test shows that a cookie is also stored from a response the layer does not follow.
  const RequestArgs set{.host = httpbin.host,
                        .port = httpbin.port,
                        .path = "/cookies/set?flavour=oat",
                        .flags = INTERNET_FLAG_NO_AUTO_REDIRECT};
  ASSERT_EQ(client.Run(set).status, 302u);
  const Outcome kept = client.Run({.host = httpbin.host, .port = httpbin.port, .path = "/cookies"});
  EXPECT_NE(kept.body.find("\"flavour\":\"oat\""), std::string::npos) << kept.body;
  // The same session still holds the cookie, so its absence here comes from the request's flag and
  // not from a lost cookie.
  const Outcome left_out = client.Run({.host = httpbin.host,
                                       .port = httpbin.port,
                                       .path = "/cookies",
                                       .flags = INTERNET_FLAG_NO_COOKIES});
  EXPECT_EQ(left_out.body.find("flavour"), std::string::npos) << left_out.body;
  // A second session opened while the first is still alive must not see the first one's cookie.
  Client other(GetMode());
  const Outcome other_session =
      other.Run({.host = httpbin.host, .port = httpbin.port, .path = "/cookies"});
  EXPECT_EQ(other_session.body.find("flavour"), std::string::npos) << other_session.body;
}

TEST_P(WininetRequests, SendingAgainRetriesWithTheOptionsAsTheyStand) {
  const auto& nginx = fixtures::StartNginx();
  Client client(GetMode());
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), nginx.host.c_str(), nginx.http_port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // Called for its effect on the server; the returned path is not needed, because the request goes
  // to the password-protected "/basic/10" instead.
  nginx.File(10);
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/basic/10", nullptr, nullptr, nullptr, 0,
                                       reinterpret_cast<DWORD_PTR>(&recorder));
  // The 401 is a completed send, so the handle remains usable. Its body is left unread on purpose,
  // and the second send has to cope with that.
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);
  EXPECT_EQ(StatusCode(request), 401u);
  // Writable arrays, because InternetSetOptionA takes a pointer to non-const data. The lengths 4
  // and 6 leave out the terminating null.
  char user[] = "user", password[] = "passwd";
  ASSERT_TRUE(InternetSetOptionA(request, INTERNET_OPTION_USERNAME, user, 4));
  ASSERT_TRUE(InternetSetOptionA(request, INTERNET_OPTION_PASSWORD, password, 6));
  // The second send on the same handle has to pick up the user name and password set since the
  // first one.
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);
  EXPECT_EQ(StatusCode(request), 200u);
  std::string body;
  EXPECT_EQ(client.ReadAll(request, recorder, body), 0u);
  // The body must be the ten bytes of the second answer, with nothing left over from the unread
  // 401 page.
  EXPECT_EQ(body, fixtures::Pattern(0, 10));
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
}

TEST_P(WininetRequests, FollowsRedirectsWithOneNotificationPerHop) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  Client client(GetMode());
  const Outcome followed =
      client.Run({.host = nginx.host, .port = nginx.http_port, .path = "/redirect/3"});
  EXPECT_EQ(followed.error, 0u);
  EXPECT_EQ(followed.status, 200u);
  EXPECT_EQ(followed.body, fixtures::Pattern(0, 1));
  const std::string base = "http://" + nginx.host + ":" + std::to_string(nginx.http_port);
  // "/redirect/3" counts down to "/redirect/0", which points to "/files/1". That makes four hops
  // and four notifications, each with the absolute URL of its target.
  EXPECT_EQ(followed.redirects,
            (std::vector<std::string>{base + "/redirect/2", base + "/redirect/1",
                                      base + "/redirect/0", base + "/files/1"}));

  // With the flag set, the first 302 is handed to the caller with its Location line, and no
  // redirect notification is sent.
  const Outcome surfaced = client.Run({.host = nginx.host,
                                       .port = nginx.http_port,
                                       .path = "/redirect/3",
                                       .flags = INTERNET_FLAG_NO_AUTO_REDIRECT});
  EXPECT_EQ(surfaced.status, 302u);
  EXPECT_NE(surfaced.raw_headers.find("Location: "), std::string::npos);
  EXPECT_TRUE(surfaced.redirects.empty());

  // "/redirect/10" would need eleven hops: ten down to "/redirect/0" and one more to the file. Ten
  // are followed and notified, and the eleventh makes the send itself fail.
  const Outcome too_many =
      client.Run({.host = nginx.host, .port = nginx.http_port, .path = "/redirect/10"});
  EXPECT_FALSE(too_many.sent);
  EXPECT_EQ(too_many.error, ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_EQ(too_many.redirects.size(), 10u);
}

// Each hop's header block is kept as the server sent it: bare LF line ends, trailing blanks.
TEST_P(WininetRequests, KeepsEveryHopsHeaderBlockAsReceived) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(GetMode());
  const Outcome followed =
      client.Run({.host = faults.host, .port = faults.port, .path = "/bare-lf-redirect"});
  ASSERT_EQ(followed.status, 200u);
  const std::string redirect =
      "HTTP/1.1 302 Found\nLocation: /ok\nX-Padded: value   \nContent-Length: 0\n\n";
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n";
  // received_blocks joins the header blocks of all hops in order, while raw_headers describes the
  // final response alone.
  EXPECT_EQ(followed.received_blocks, redirect + ok);
  EXPECT_EQ(followed.raw_headers, ok);

  const Outcome surfaced = client.Run({.host = faults.host,
                                       .port = faults.port,
                                       .path = "/bare-lf-redirect",
                                       .flags = INTERNET_FLAG_NO_AUTO_REDIRECT});
  EXPECT_EQ(surfaced.received_blocks, redirect);
  EXPECT_NE(surfaced.raw_headers, redirect);  // rebuilt with CR LF and trimmed values
}

// The process's decoding: bodies read decoded, the header lines as received; a body not valid
// in its coding is its own failure.
TEST_P(WininetRequests, DecodesCompressedBodiesWhenTheProcessAsks) {
  const auto& httpbin = fixtures::StartHttpbin();
  const auto& faults = fixtures::StartFaultServer();
  // Set on a null handle, the option belongs to the process and not to this test's session, so it
  // has to be turned off again below for the tests that follow.
  DWORD decode = TRUE;
  ASSERT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode));
  Client client(GetMode());
  for (const char* path : {"/gzip", "/deflate", "/brotli"}) {
    const Outcome decoded = client.Run({.host = httpbin.host, .port = httpbin.port, .path = path});
    EXPECT_EQ(decoded.error, 0u) << path;
    EXPECT_NE(decoded.body.find("\"method\""), std::string::npos) << path << decoded.body;
    // The Content-Encoding line stays although the body is already decoded. A caller that sees it
    // must not conclude that the bytes still need decoding.
    EXPECT_NE(decoded.raw_headers.find("Content-Encoding: "), std::string::npos) << path;
  }
  const Outcome bad = client.Run({.host = faults.host, .port = faults.port, .path = "/bad-gzip"});
  EXPECT_EQ(bad.error, ERROR_HTTP_INVALID_SERVER_RESPONSE);
  EXPECT_EQ(bad.failure_detail, INTERNET_FAILURE_BAD_ENCODING);
  // Switching decoding off must also take effect in the session that is already open: the same
  // client and path that failed just before now deliver the undecoded bytes without an error.
  decode = FALSE;
  ASSERT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode));
  const Outcome raw = client.Run({.host = faults.host, .port = faults.port, .path = "/bad-gzip"});
  EXPECT_EQ(raw.error, 0u);
  EXPECT_EQ(raw.body, "not gzip at!");
  // The option is a strict BOOL: a value other than TRUE and FALSE is refused instead of being
  // read as "on".
  decode = 2;
  EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode));
}

TEST_P(WininetRequests, RedirectsChangeTheMethodAsTheStatusSays) {
  const auto& httpbin = fixtures::StartHttpbin();
  struct Case {
    int status;
    const char* method;
    const char* echoed;
    bool body_kept;
  };
  // 303 turns both POST and PUT into GET, 302 turns POST into GET, and in these cases the body is
  // dropped too. 307 repeats the method together with its body.
  const Case cases[] = {{303, "POST", "GET", false},
                        {302, "POST", "GET", false},
                        {307, "POST", "POST", true},
                        {303, "PUT", "GET", false}};
  Client client(GetMode());
  for (const Case& c : cases) {
    const std::string path = "/redirect-to?url=/anything&status_code=" + std::to_string(c.status);
    const Outcome outcome = client.Run({.host = httpbin.host,
                                        .port = httpbin.port,
                                        .method = c.method,
                                        .path = path,
                                        .body = "payload"});
    ASSERT_EQ(outcome.error, 0u) << path;
    EXPECT_NE(outcome.body.find(std::string("\"method\":\"") + c.echoed), std::string::npos)
        << c.status << " " << outcome.body;
    // Compares two truth values, so both directions are checked: a body that should have been
    // dropped fails the row just as one that was lost.
    EXPECT_EQ(outcome.body.find("payload") != std::string::npos, c.body_kept) << c.status;
  }
}

// The connection's credentials and the caller's own Authorization and Cookie lines go on to the
// same host, never to another one ("localhost" is another host than "127.0.0.1").
TEST_P(WininetRequests, CredentialsAndTheirLinesDoNotFollowARedirectToAnotherHost) {
  const auto& httpbin = fixtures::StartHttpbin();
  const std::string port = std::to_string(httpbin.port);
  struct Case {
    const char* host;
    const char* target;
    const char* user;
    const char* headers;
    DWORD status;
    const char* reaching;  // in the final body when the lines reached it ("" for none)
    bool reached;
  };
  const Case cases[] = {
      {"127.0.0.1", "/basic-auth/u/p", "u", "", 200, "", false},
      {"localhost", "/basic-auth/u/p", "u", "", 401, "", false},
      {"127.0.0.1", "/headers", "", "Cookie: kept=1\r\n", 200, "kept=1", true},
      {"localhost", "/headers", "", "Cookie: kept=1\r\n", 200, "kept=1", false},
      {"localhost", "/headers", "", "Authorization: Basic a2VwdA==\r\n", 200, "a2VwdA==", false},
  };
  Client client(GetMode());
  for (const Case& c : cases) {
    const std::string target = std::string("http://") + c.host + ":" + port + c.target;
    SCOPED_TRACE(target + " " + c.headers);
    // The first request goes to the fixture's own host, and the target travels in its query. The
    // caller's headers and credentials are given for this first host.
    const Outcome outcome = client.Run({.host = httpbin.host,
                                        .port = httpbin.port,
                                        .path = "/redirect-to?url=" + target,
                                        .headers = c.headers,
                                        .user = c.user,
                                        .password = *c.user ? "p" : ""});
    ASSERT_EQ(outcome.error, 0u);
    // Exactly one hop, reported with the target URL as it was given. This proves the redirect was
    // followed before the status and body are judged.
    EXPECT_EQ(outcome.redirects, std::vector<std::string>{target});
    EXPECT_EQ(outcome.status, c.status);
    // The Basic rows have no text to look for: their final status, 200 or 401, already tells
    // whether the credentials arrived.
    if (*c.reaching) {
      EXPECT_EQ(outcome.body.find(c.reaching) != std::string::npos, c.reached) << outcome.body;
    }
  }
}

TEST_P(WininetRequests, SchemeChangingRedirectsNeedTheirFlag) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  struct Case {
    int port;
    DWORD flags;
    const char* path;
    DWORD error;
  };
  // Each direction is tried without and with its flag. Without it the request ends in the error
  // for that direction; with it the other scheme's server delivers the file.
  const Case cases[] = {
      {nginx.http_port, 0, "/to-https", ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR},
      {nginx.http_port, INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, "/to-https", 0},
      {nginx.https_port, INTERNET_FLAG_SECURE, "/to-http", ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR},
      {nginx.https_port, INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP, "/to-http",
       0},
  };
  Client client(GetMode());
  for (const Case& c : cases) {
    // The name "localhost" is used because the certificate check includes the host name and no
    // flag here relaxes it.
    const Outcome outcome =
        client.Run({.host = "localhost", .port = c.port, .path = c.path, .flags = c.flags});
    EXPECT_EQ(outcome.error, c.error) << c.path << " " << c.flags;
    if (c.error == 0) {
      EXPECT_EQ(outcome.body, fixtures::Pattern(0, 1));
    }
  }
}

TEST_P(WininetRequests, ChecksCertificatesUnlessTheirFlagSaysOtherwise) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  const DWORD cn = INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  const DWORD date = INTERNET_FLAG_IGNORE_CERT_DATE_INVALID;
  struct Case {
    int port;
    DWORD flags;
    DWORD error;
  };
  // A flag excuses its own fault and no other: the name flag does not help an expired certificate,
  // nor the date flag a wrong name, and both together do not excuse an unknown issuer.
  const Case cases[] = {
      {nginx.https_port, 0, 0},
      {nginx.https_expired_port, 0, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {nginx.https_expired_port, cn, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {nginx.https_expired_port, date, 0},
      {nginx.https_wrong_name_port, 0, ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {nginx.https_wrong_name_port, date, ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {nginx.https_wrong_name_port, cn, 0},
      {nginx.https_unknown_ca_port, 0, ERROR_INTERNET_INVALID_CA},
      {nginx.https_unknown_ca_port, cn | date, ERROR_INTERNET_INVALID_CA},
      // The strict request after a lenient one must not reuse its connection.
      {nginx.https_expired_port, date | INTERNET_FLAG_KEEP_CONNECTION, 0},
      {nginx.https_expired_port, INTERNET_FLAG_KEEP_CONNECTION,
       ERROR_INTERNET_SEC_CERT_DATE_INVALID},
  };
  // One session serves all rows, and the last two depend on it: with a new session for each row,
  // the strict request could not meet the connection that the lenient one left open.
  Client client(GetMode());
  for (const Case& c : cases) {
    const Outcome outcome = client.Run({.host = "localhost",
                                        .port = c.port,
                                        .path = "/files/1",
                                        .flags = c.flags | INTERNET_FLAG_SECURE});
    EXPECT_EQ(outcome.error, c.error) << "port " << c.port << " flags " << c.flags;
    if (c.error == 0) {
      EXPECT_EQ(outcome.status, 200u);
    }
  }
}

TEST_P(WininetRequests, TheProcessCanSendAHostToGivenAddressesAndChooseTheFamily) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  const std::string port = std::to_string(nginx.http_port);
  // The entry is passed with its length and without the terminating null. The cast is needed
  // because the option's parameter is not const, although this is a plain set call.
  const auto addEntry = [](const std::string& entry) {
    return InternetSetOptionA(nullptr, INTERNET_OPTION_RESOLVE_HOST,
                              const_cast<char*>(entry.data()), static_cast<DWORD>(entry.size()));
  };
  const auto setFamily = [](DWORD family) {
    return InternetSetOptionA(nullptr, INTERNET_OPTION_ADDRESS_FAMILY, &family, sizeof family);
  };
  // Names under "invalid" are reserved and do not resolve, so a successful request can come from
  // the override alone. The entry has the form host:port:address.
  ASSERT_TRUE(addEntry("overridden.invalid:" + port + ":127.0.0.1"));
  Client client(GetMode());
  struct Case {
    std::string host;
    DWORD family;
    DWORD error;
  };
  // The last row sets the family back to 0 and should stay last: the option is process-wide, and a
  // family left at 6 would break later tests that connect to IPv4 addresses.
  const Case cases[] = {
      {"overridden.invalid", 0, 0},
      {"overridden.invalid", 4, 0},
      {"not-overridden.invalid", 0, ERROR_INTERNET_NAME_NOT_RESOLVED},
      // An IPv4 address is no IPv6 one: libcurl finds no address to connect to.
      {"127.0.0.1", 6, ERROR_INTERNET_CANNOT_CONNECT},
      {"127.0.0.1", 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(setFamily(c.family));
    const Outcome outcome =
        client.Run({.host = c.host, .port = nginx.http_port, .path = "/files/1"});
    EXPECT_EQ(outcome.error, c.error) << c.host << " family " << c.family;
    if (c.error == 0) {
      EXPECT_EQ(outcome.status, 200u) << c.host;
    }
  }
  // The malformed entries lack, in turn, both port and address, the address, the host's text and
  // the address's text. Each must be refused as a whole.
  for (const char* bad : {"no-port.invalid", "h.invalid:80", ":80:127.0.0.1", "h:80:"}) {
    EXPECT_FALSE(addEntry(bad)) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // 0, 4 and 6 are accepted above; another number is refused rather than taken as "no preference".
  EXPECT_FALSE(setFamily(5));
}

TEST_P(WininetRequests, TheProcessCanAcceptUntrustedIssuersAndStillCheckNameAndDates) {
  const auto& nginx = fixtures::StartNginx();
  nginx.File(1);
  // Connections are kept open on purpose, so the last row could meet the connection that the first
  // one made to the same port under looser rules.
  const DWORD keep = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_SECURE;
  const auto setFlags = [](DWORD flags) {
    return InternetSetOptionA(nullptr, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  };
  struct Case {
    DWORD processFlags;
    int port;
    DWORD error;
  };
  // Accepting unknown issuers leaves the date and name checks in force. The last row also clears
  // the process-wide flags, so later tests check issuers again.
  const Case cases[] = {
      {SECURITY_FLAG_IGNORE_UNKNOWN_CA, nginx.https_unknown_ca_port, 0},
      {SECURITY_FLAG_IGNORE_UNKNOWN_CA, nginx.https_expired_port,
       ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {SECURITY_FLAG_IGNORE_UNKNOWN_CA, nginx.https_wrong_name_port,
       ERROR_INTERNET_SEC_CERT_CN_INVALID},
      // Cleared again: the lenient request's connection must not be reused.
      {0, nginx.https_unknown_ca_port, ERROR_INTERNET_INVALID_CA},
  };
  Client client(GetMode());
  for (const Case& c : cases) {
    ASSERT_TRUE(setFlags(c.processFlags));
    const Outcome outcome =
        client.Run({.host = "localhost", .port = c.port, .path = "/files/1", .flags = keep});
    EXPECT_EQ(outcome.error, c.error) << "port " << c.port << " flags " << c.processFlags;
  }
  EXPECT_FALSE(setFlags(0x80));
  // Read directly after the failed call, because a later call may overwrite the thread's last
  // error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_P(WininetRequests, GoesThroughTheProxyWithItsCredentials) {
  const auto& nginx = fixtures::StartNginx();
  const auto& squid = fixtures::StartSquid();
  nginx.File(1);
  struct Case {
    int proxy_port;
    bool secure;
    bool credentials;
    DWORD status;
  };
  // Without credentials the 407 is the response in both schemes, with error 0. For the secure
  // target it answers the CONNECT, so a proxy's demand for credentials is surfaced as a status and
  // not as a failed tunnel.
  const Case cases[] = {
      {squid.port, false, false, 200},      {squid.port, true, false, 200},
      {squid.auth_port, false, false, 407}, {squid.auth_port, true, false, 407},
      {squid.auth_port, false, true, 200},  {squid.auth_port, true, true, 200},
  };
  for (const Case& c : cases) {
    const std::string proxy = squid.host + ":" + std::to_string(c.proxy_port);
    // The proxy is fixed when the session is opened, so each row needs its own client. This also
    // keeps an authenticated proxy connection from serving a later row.
    Client client(GetMode(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str());
    const Outcome outcome = client.Run({.host = "localhost",
                                        .port = c.secure ? nginx.https_port : nginx.http_port,
                                        .path = "/files/1",
                                        .flags = c.secure ? INTERNET_FLAG_SECURE : 0,
                                        .proxy_user = c.credentials ? squid.user : "",
                                        .proxy_password = c.credentials ? squid.password : ""});
    EXPECT_EQ(outcome.error, 0u) << proxy << " secure " << c.secure;
    EXPECT_EQ(outcome.status, c.status) << proxy << " secure " << c.secure;
    if (c.status == 407) {
      EXPECT_NE(outcome.raw_headers.find("Proxy-Authenticate:"), std::string::npos);
    } else {
      EXPECT_EQ(outcome.body, fixtures::Pattern(0, 1));
    }
  }
}

TEST_P(WininetRequests, RefusedTunnelIsAnExtendedError) {
  const auto& squid = fixtures::StartSquid();
  const std::string proxy = squid.host + ":" + std::to_string(squid.port);
  Client client(GetMode(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str());
  // Nothing listens on port 1: squid answers the CONNECT with an error status.
  const Outcome outcome =
      client.Run({.host = "127.0.0.1", .port = 1, .path = "/", .flags = INTERNET_FLAG_SECURE});
  EXPECT_EQ(outcome.error, ERROR_INTERNET_EXTENDED_ERROR);
  // The response text is kept for the thread on which the request ran. That is the test's thread
  // in a synchronous session, so the text is looked up in that mode alone.
  if (GetMode() == Mode::kSync) {
    DWORD error = 0;
    char text[4097] = {};
    // Goes in as the buffer's size and comes back as the length of the text, which is why the
    // string is built from both.
    DWORD length = sizeof text;
    ASSERT_TRUE(InternetGetLastResponseInfoA(&error, text, &length));
    // rfind with position 0 tests for a prefix, so any 5xx status line passes, whichever status
    // the proxy chooses.
    EXPECT_EQ(std::string(text, length).rfind("HTTP/1.1 5", 0), 0u) << text;
  }
}

TEST_P(WininetRequests, FaultsEndInTheirOwnErrors) {
  const auto& faults = fixtures::StartFaultServer();
  struct Case {
    const char* path;
    DWORD error;
    // Tells a failure before the response headers, which fails the send, from one in the body,
    // which appears while reading after a successful send. It is compared as the opposite of
    // outcome.sent.
    bool during_send;
    // Rows that leave this out still check it: successes and failures without a finer reason must
    // report INTERNET_FAILURE_UNSPECIFIED, and not a detail left by the row before.
    DWORD detail = INTERNET_FAILURE_UNSPECIFIED;
  };
  const Case cases[] = {
      {"/ok", 0, false},
      {"/huge-headers", 0, false},
      {"/drip?bytes=6", 0, false},
      {"/reset-before-headers", ERROR_INTERNET_CONNECTION_RESET, true},
      {"/close-before-headers", ERROR_HTTP_INVALID_SERVER_RESPONSE, true,
       INTERNET_FAILURE_EMPTY_RESPONSE},
      {"/garbage-status", ERROR_HTTP_INVALID_SERVER_RESPONSE, true, INTERNET_FAILURE_STATUS_LINE},
      {"/overflowing-chunk", ERROR_HTTP_INVALID_SERVER_RESPONSE, false, INTERNET_FAILURE_BAD_CHUNK},
      {"/conflicting-length", ERROR_HTTP_INVALID_SERVER_RESPONSE, true},
      {"/never-answer", ERROR_INTERNET_TIMEOUT, true},
      {"/reset-mid-body", ERROR_INTERNET_CONNECTION_RESET, false},
      {"/truncated-chunked", ERROR_INTERNET_CONNECTION_ABORTED, false,
       INTERNET_FAILURE_BODY_CUT_SHORT},
  };
  Client client(GetMode());
  for (const Case& c : cases) {
    // The one-second limit ends "/never-answer" soon, while the rows that expect success have to
    // finish under the same limit.
    const Outcome outcome = client.Run(
        {.host = faults.host, .port = faults.port, .path = c.path, .receive_timeout_ms = 1000});
    EXPECT_EQ(outcome.error, c.error) << c.path;
    EXPECT_EQ(outcome.sent, !c.during_send) << c.path;
    EXPECT_EQ(outcome.failure_detail, c.detail) << c.path;
  }
  // A time-out of 0 stands for the default, not for "at once".
  const Outcome drip = client.Run(
      {.host = faults.host, .port = faults.port, .path = "/drip?bytes=3", .receive_timeout_ms = 0});
  EXPECT_EQ(drip.error, 0u);
  EXPECT_EQ(drip.body.size(), 3u);
}

TEST_P(WininetRequests, ConnectFailuresEndInTheirOwnErrors) {
  const auto& faults = fixtures::StartFaultServer();
  Client client(GetMode());
  // Set on the session before a request exists, so both requests below run under it. It bounds the
  // wait for the port that does not answer; the refused connection fails by itself.
  const DWORD short_timeout = 500;
  ASSERT_TRUE(InternetSetOptionA(client.Session(), INTERNET_OPTION_CONNECT_TIMEOUT,
                                 const_cast<DWORD*>(&short_timeout), sizeof short_timeout));
  // Taken before the failing connects as a baseline, since the engine may already know sockets
  // from earlier tests. The test compares against it instead of expecting zero.
  const size_t known_sockets = wininet::KnownEngineSocketsForTesting();
  const Outcome blackhole =
      client.Run({.host = faults.host, .port = faults.blackhole_port, .path = "/"});
  EXPECT_EQ(blackhole.error, ERROR_INTERNET_TIMEOUT);
  const Outcome refused = client.Run({.host = "127.0.0.1", .port = 1});
  EXPECT_EQ(refused.error, ERROR_INTERNET_CANNOT_CONNECT);
  // A socket that never connected is closed without a word.
  for (const Outcome* outcome : {&blackhole, &refused}) {
    EXPECT_EQ(std::count(outcome->notifications.begin(), outcome->notifications.end(),
                         INTERNET_STATUS_CLOSING_CONNECTION),
              0);
  }
  // Nor is it tracked after: its number will name other sockets, maybe another engine's.
  EXPECT_EQ(wininet::KnownEngineSocketsForTesting(), known_sockets);
}

// The lookup runs in a network namespace of its own, so no query leaves the machine.
TEST_P(WininetRequests, UnresolvedNameIsItsOwnError) {
  // Outside the isolated network the test starts itself again inside one, selected by its full
  // name including the mode. That inner run finds InIsolatedNetwork() true and goes on to the
  // lookup below.
  if (!fixtures::InIsolatedNetwork()) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::optional<int> status =
        fixtures::RunInIsolatedNetwork(std::string(test->test_suite_name()) + "." + test->name());
    // No status means the isolated run could not be made, which is a skip and not a failure.
    // Otherwise 0 means the inner run passed.
    if (!status) GTEST_SKIP() << "no network namespaces here";
    EXPECT_EQ(*status, 0);
    // The outer run must stop here, or it would look the name up on the real network.
    return;
  }
  Client client(GetMode());
  const Outcome unresolved = client.Run({.host = "no-such-host.invalid", .port = 80});
  EXPECT_EQ(unresolved.error, ERROR_INTERNET_NAME_NOT_RESOLVED);
}

TEST_P(WininetRequests, LargeBodyPausesAndResumesIntact) {
  const auto& nginx = fixtures::StartNginx();
  // 6 << 20 is 6291456 bytes, meant to be more than the body buffer takes at once, so the transfer
  // cannot finish before the first read.
  const uint64_t size = 6 << 20;
  Client client(GetMode());
  Recorder recorder;
  HINTERNET connection = InternetConnectA(client.Session(), nginx.host.c_str(), nginx.http_port,
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connection, "GET", nginx.File(size).c_str(), nullptr,
                                       nullptr, nullptr, 0, reinterpret_cast<DWORD_PTR>(&recorder));
  ASSERT_EQ(client.Send(request, recorder, "", ""), 0u);
  // The body buffer fills and the transfer pauses while nothing reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string body;
  ASSERT_EQ(client.ReadAll(request, recorder, body), 0u);
  EXPECT_EQ(body.size(), size);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of six megabytes; the
  // size check above gives the first hint.
  EXPECT_TRUE(body == fixtures::Pattern(0, size));
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
}

// The name generator puts the mode's name at the end of each test name in place of an index.
// googletest accepts letters, digits and underscores there, and the names must differ between the
// modes.
INSTANTIATE_TEST_SUITE_P(Modes, WininetRequests, testing::Values(Mode::kSync, Mode::kAsync),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace engine_test
