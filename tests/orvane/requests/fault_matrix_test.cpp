// The fault matrix as an application meets it: for each fault, what a request gives (its result,
// LastError, StatusCode, the events that fire, the exception) in the synchronous mode with
// exceptions on and off and in the asynchronous mode. docs/faults.md shows the same table.
#include <gtest/gtest.h>

#include <fixtures/isolated_network.h>
#include <functional>
#include <memory>
#include <optional>

#include "canned_reply.h"
#include "request_support.h"

namespace orvane_test {
namespace {

// The event that tells this fault apart, besides OnError and OnRequestComplete.
enum class Marker { kNone, kIntermediateResponse, kRedirect, kNeedAuth, kNeedProxyAuth };

// Rows are filled by position, so a row that needs the last field must also write out the marker,
// as HeadersOverTheLimit does with kNone. The code and the status are independent: ResetMidBody
// expects an error together with status 200, because the response line had arrived before the
// connection broke.
struct FaultRow {
  const char* name;
  std::function<void(TOrvane&)> configure;
  DWORD error;     // LastError afterwards; 0 for a request that succeeds
  int32_t status;  // StatusCode afterwards; 0 when no response came
  Marker marker = Marker::kNone;
  // The body is still read after the failure; unless it raised, the reads clear LastError.
  bool clearedByTheBody = false;
};

void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.name;
}

// raised is an optional and not a plain string, so that an exception with an empty message still
// differs from no exception. The struct shares its name with one in failure_test.cpp; the unnamed
// namespaces keep the two apart as long as the files are compiled separately.
struct Outcome {
  bool succeeded = false;
  std::optional<std::string> raised;  // the EInetError's message
  DWORD lastError = 0;
  int32_t status = 0;
  int errors = 0;
  int completions = 0;
  int marked = 0;
};

// The handler keeps a reference to the counter, so the counter must stay alive for as long as the
// component can fire the event.
TNotifyEvent Counter(int& count) {
  return TNotifyEvent([&count](TObject*) { ++count; });
}

void CountMarker(TOrvane& c, Marker marker, int& count) {
  switch (marker) {
    case Marker::kNone:
      break;
    case Marker::kIntermediateResponse:
      c.SetOnIntermediateResponse(Counter(count));
      break;
    case Marker::kRedirect:
      c.SetOnRedirect(Counter(count));
      break;
    case Marker::kNeedAuth:
      c.SetOnNeedAuth(Counter(count));
      break;
    case Marker::kNeedProxyAuth:
      c.SetOnNeedProxyAuth(Counter(count));
      break;
  }
}

// RaiseExceptions is switched on for kSyncRaising alone, so the asynchronous runs have it off.
enum class Mode { kSyncRaising, kSyncQuiet, kAsync };

// Gives one run of a row with a new form and component, so nothing carries over from one mode to
// the next. The values are collected here and judged in ExpectRow.
Outcome Run(const FaultRow& row, Mode mode) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  Outcome outcome;
  c->SetRaiseExceptions(mode == Mode::kSyncRaising);
  c->SetDefaultUi(false);
  c->SetOnError(Counter(outcome.errors));
  c->SetOnRequestComplete(Counter(outcome.completions));
  // Set before the row is configured, so a row that installs its own handler for the same event
  // replaces this counter. The rows that answer a 407 from a handler therefore have the marker
  // kNone; with kNeedProxyAuth they would count nothing and fail.
  CountMarker(*c, row.marker, outcome.marked);
  row.configure(*c);
  try {
    if (mode == Mode::kAsync) {
      // OnRequestComplete gives the outcome, or OnError for a failure that ends the request (one
      // whose body is still read ends with OnRequestComplete, the reads having cleared LastError);
      // Stop ends what is left (a request that failed before its body stays Busy until then).
      c->Start(false);
      // The handlers run from the message loop, so the wait has to pump messages. A time-out is
      // recorded without ending the run, because the fatal gtest checks cannot be used in a
      // function that returns a value.
      EXPECT_TRUE(PumpUntil(
          [&] { return outcome.completions > 0 || (outcome.errors > 0 && !row.clearedByTheBody); },
          std::chrono::seconds(60)));
      // There is no result from StartSync to take in this mode, so success is judged by LastError.
      // For HeadersOverTheLimit the body reads have set it back to 0 by now, and the run counts as
      // succeeded.
      outcome.succeeded = c->LastError() == 0;
    } else {
      outcome.succeeded = c->StartSync();
    }
  } catch (const EInetError& e) {
    outcome.raised = e.Message();
  }
  // The code and the status are read before Stop, so they show what the request left and not what
  // stopping it does.
  outcome.lastError = c->LastError();
  outcome.status = c->StatusCode();
  c->Stop();
  // Delivers events still queued while the counters they refer to exist. A second OnError arriving
  // here is counted too and breaks the exact count in ExpectRow.
  Application->ProcessMessages();
  return outcome;
}

// Derives the expectation for one mode from the row. HeadersOverTheLimit shows all three: raising,
// StartSync gives no success and the code stays; quiet, StartSync returns false but LastError is
// 0; asynchronous, LastError is 0 and the run counts as a success. OnError must fire exactly once
// in each of them.
void ExpectRow(const FaultRow& row, Mode mode) {
  const Outcome outcome = Run(row, mode);
  const bool fails = row.error != 0;
  const bool cleared = row.clearedByTheBody && mode != Mode::kSyncRaising;
  EXPECT_EQ(outcome.succeeded, !fails || (cleared && mode == Mode::kAsync));
  EXPECT_EQ(outcome.lastError, cleared ? 0 : row.error);
  EXPECT_EQ(outcome.status, row.status);
  EXPECT_EQ(outcome.errors, fails ? 1 : 0);
  // Completions are checked for successful rows only. An asynchronous failure may end the wait at
  // OnError, so no fixed count is required of the failing rows.
  if (!fails) {
    EXPECT_EQ(outcome.completions, 1);
  }
  if (row.marker != Marker::kNone) {
    // At least one and not exactly one, because rows such as RedirectLoop can pass through the
    // same event many times in a request.
    EXPECT_GE(outcome.marked, 1);
  }
  // Authentication given up (12017) is reported, never raised.
  const bool raises = fails && row.error != ERROR_INTERNET_OPERATION_CANCELLED;
  if (mode == Mode::kSyncRaising && raises) {
    // The message is the code's text, followed by the server's response line for 12003.
    ASSERT_TRUE(outcome.raised.has_value());
    // With start position 0, rfind can match only at the very beginning, so this checks a prefix
    // and not a text somewhere in the message.
    EXPECT_EQ(outcome.raised->rfind(TableText(row.error), 0), 0u) << *outcome.raised;
  } else {
    // Reached by successful rows, by both modes that do not raise and by cancelled authentication.
    // Run catches an EInetError from Start as well, so one thrown in the asynchronous mode shows
    // up here.
    EXPECT_EQ(outcome.raised, std::nullopt);
  }
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, GivesItsCodeEventAndException) {
  for (Mode mode : {Mode::kSyncRaising, Mode::kSyncQuiet, Mode::kAsync}) {
    SCOPED_TRACE(mode == Mode::kSyncRaising ? "sync, RaiseExceptions on"
                 : mode == Mode::kSyncQuiet ? "sync, RaiseExceptions off"
                                            : "async");
    // The fatal check in ExpectRow returns from that function only, so the remaining modes still
    // run after a failure in one.
    ExpectRow(GetParam(), mode);
  }
}

// The path is captured by value because the row outlives the argument. The URL is built when the
// row runs, not while kRows is being initialised.
std::function<void(TOrvane&)> Fault(const std::string& path) {
  return [path](TOrvane& c) { c.SetURL(FaultUrl(path)); };
}

// The listener starts with the row's first run.
std::function<void(TOrvane&)> Canned(std::string reply,
                                     CannedReply::Cue cue = CannedReply::Cue::kAfterRequestHead,
                                     const char* scheme = "http") {
  // std::function copies its callable, and gtest copies the rows. The shared pointer lets all
  // those copies see the same port, so the three modes of a row talk to one listener instead of
  // starting one each.
  auto server = std::make_shared<std::optional<int>>();
  return [server, reply, cue, scheme](TOrvane& c) {
    if (!*server) *server = CannedReply::Start(reply, cue).Port();
    c.SetURL(std::string(scheme) + "://127.0.0.1:" + std::to_string(**server) + "/");
  };
}

// The port is named by a pointer to member because its number is known only once nginx has
// started, which happens when the row runs. The extra flags are added to those the component
// already has, so an ignore flag changes nothing else.
std::function<void(TOrvane&)> Https(int fixtures::Nginx::*port,
                                    TInternetFlags extra = TInternetFlags()) {
  return [port, extra](TOrvane& c) {
    const auto& nginx = fixtures::StartNginx();
    c.SetURL("https://localhost:" + std::to_string(nginx.*port) + "/files/1");
    c.SetInternetFlags(c.InternetFlags() + extra);
  };
}

// With answer407, an OnNeedProxyAuth handler gives the proxy's credentials.
std::function<void(TOrvane&)> ThroughProxy(int fixtures::Squid::*port, std::string (*target)(),
                                           bool answer407 = false) {
  // The target is a function and not a string for the same reason: its URL may hold a port that is
  // not known while the table is built.
  return [port, target, answer407](TOrvane& c) {
    const auto& squid = fixtures::StartSquid();
    c.SetProxy(squid.host + ":" + std::to_string(squid.*port));
    c.SetURL(target());
    if (answer407) {
      // The handler runs after this callback has returned, so the object behind squid must live on
      // until the request is over. Giving the credentials only here makes the request meet a 407
      // first.
      c.SetOnNeedProxyAuth(TNotifyEvent([&c, &squid](TObject*) {
        c.SetProxyUserName(squid.user);
        c.SetProxyPassword(squid.password);
      }));
    }
  };
}

std::string ClosedPortUrl() {
  return HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/");
}

// Differs from ClosedPortUrl only in the scheme, but the outcome is another one. For http the
// proxy answers itself, and its 503 is an ordinary response with no error; for https the tunnel is
// refused, which is an error with status 0.
std::string ClosedPortHttpsUrl() {
  return "https://127.0.0.1:" + std::to_string(fixtures::ClosedPort()) + "/";
}

// Wraps NginxUrl in a function without parameters, the form ThroughProxy takes as its target.
std::string NginxFileUrl() {
  return NginxUrl("/files/1");
}

// The rows of docs/faults.md, in its order.
// Through squid asking for NTLM; with answer407, an OnNeedProxyAuth handler names an identity.
std::function<void(TOrvane&)> ThroughNtlmProxy(bool answer407) {
  return [answer407](TOrvane& c) {
    const auto& squid = fixtures::StartNtlmSquid();
    c.SetProxy(squid.host + ":" + std::to_string(squid.auth_port));
    c.SetURL(NginxFileUrl());
    if (answer407) {
      c.SetOnNeedProxyAuth(TNotifyEvent([&c](TObject*) {
        c.SetProxyUserName("MATRIX\\proxied");
        c.SetProxyPassword("any");
      }));
    }
  };
}

// An HTTP error status is not a failure here: NotFound and ProxyCannotReachTheServer expect the
// code 0 with 404 and 503. Among the failing rows, status 0 mostly marks those that broke before a
// usable response, as ResetBeforeHeaders does against ResetMidBody.
const FaultRow kRows[] = {
    // The fault server's list.
    {"Success", Fault("/ok"), 0, 200},
    {"NotFound", Fault("/no-such-fault"), 0, 404},
    {"SlowDrip", Fault("/drip?bytes=3"), 0, 200},
    {"ResetBeforeHeaders", Fault("/reset-before-headers"), ERROR_INTERNET_CONNECTION_RESET, 0},
    {"CloseBeforeHeaders", Fault("/close-before-headers"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"GarbageStatusLine", Fault("/garbage-status"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"HeadersOverTheLimit", Fault("/huge-headers"), ERROR_INSUFFICIENT_BUFFER, 200, Marker::kNone,
     true},
    {"ResetMidBody", Fault("/reset-mid-body"), ERROR_INTERNET_CONNECTION_RESET, 200},
    {"TruncatedChunkedBody", Fault("/truncated-chunked"), ERROR_INTERNET_CONNECTION_ABORTED, 200},
    // Bodies other than promised.
    {"BodyShorterThanPromised", Canned("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"),
     ERROR_INTERNET_CONNECTION_ABORTED, 200},
    {"BodyLongerThanPromised",
     Canned("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok and more than promised"), 0, 200},
    // Intermediate responses.
    {"IntermediateResponses",
     Canned("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
     0, 200, Marker::kIntermediateResponse},
    // Receive time-outs.
    {"NeverAnswers",
     [](TOrvane& c) {
       c.SetURL(FaultUrl("/never-answer"));
       c.SetReceiveTimeout(300);
     },
     ERROR_INTERNET_TIMEOUT, 0},
    {"BodySlowerThanTheReceiveTimeout",
     [](TOrvane& c) {
       // The same path succeeds in SlowDrip, so the short time-out alone makes this row fail. The
       // status is 200 because the head had arrived before the body fell behind.
       c.SetURL(FaultUrl("/drip?bytes=3"));
       c.SetReceiveTimeout(10);
     },
     ERROR_INTERNET_TIMEOUT, 200},
    // Invalid framing and header lines.
    {"ConflictingLengths", Fault("/conflicting-length"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"OverflowingLength", Fault("/overflowing-length"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"UnparseableLength", Fault("/unparseable-length"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"OverflowingChunkSize", Fault("/overflowing-chunk"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 200},
    {"BareCrInAHeaderLine", Fault("/bare-cr-header"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"NulInAHeaderLine", Fault("/nul-header"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
    {"TooManyHeaderLines", Fault("/many-headers"), ERROR_INSUFFICIENT_BUFFER, 0},
    {"OneGiantHeaderLine", Fault("/giant-header"), ERROR_INSUFFICIENT_BUFFER, 0},
    // Connections.
    {"ConnectionRefused", [](TOrvane& c) { c.SetURL(ClosedPortUrl()); },
     ERROR_INTERNET_CANNOT_CONNECT, 0},
    {"ConnectTimeout",
     [](TOrvane& c) {
       const auto& fault = fixtures::StartFaultServer();
       c.SetURL(HttpUrl(fault.host, fault.blackhole_port, "/"));
       c.SetConnectTimeout(300);
     },
     ERROR_INTERNET_TIMEOUT, 0},
    // Certificates.
    {"CertificateValid", Https(&fixtures::Nginx::https_port), 0, 200},
    {"CertificateExpired", Https(&fixtures::Nginx::https_expired_port),
     ERROR_INTERNET_SEC_CERT_DATE_INVALID, 0},
    {"CertificateExpiredIgnored",
     Https(&fixtures::Nginx::https_expired_port, TInternetFlags{ifIgnoreCertDateInvalid}), 0, 200},
    {"CertificateForAnotherName", Https(&fixtures::Nginx::https_wrong_name_port),
     ERROR_INTERNET_SEC_CERT_CN_INVALID, 0},
    {"CertificateForAnotherNameIgnored",
     Https(&fixtures::Nginx::https_wrong_name_port, TInternetFlags{ifIgnoreCertCnInvalid}), 0, 200},
    {"CertificateFromUnknownCa", Https(&fixtures::Nginx::https_unknown_ca_port),
     ERROR_INTERNET_INVALID_CA, 0},
    {"CloseDuringTlsHandshake", Canned("", CannedReply::Cue::kAfterFirstBytes, "https"),
     ERROR_INTERNET_SECURITY_CHANNEL_ERROR, 0},
    // Proxies.
    {"ProxyNotListening",
     [](TOrvane& c) {
       // The server in the URL is reachable, so the failure belongs to the proxy. It has the same
       // code as a refused connection to the server itself.
       c.SetProxy("127.0.0.1:" + std::to_string(fixtures::ClosedPort()));
       c.SetURL(NginxUrl("/files/1"));
     },
     ERROR_INTERNET_CANNOT_CONNECT, 0},
    {"ProxyWantsCredentials", ThroughProxy(&fixtures::Squid::auth_port, NginxFileUrl),
     ERROR_INTERNET_OPERATION_CANCELLED, 407, Marker::kNeedProxyAuth},
    {"ProxyCredentialsFromTheHandler",
     ThroughProxy(&fixtures::Squid::auth_port, NginxFileUrl, true), 0, 200},
    {"ProxyCannotReachTheServer", ThroughProxy(&fixtures::Squid::port, ClosedPortUrl), 0, 503},
    {"ProxyTunnelRefused", ThroughProxy(&fixtures::Squid::port, ClosedPortHttpsUrl),
     ERROR_INTERNET_EXTENDED_ERROR, 0},
    // Loops.
    {"RedirectLoop", [](TOrvane& c) { c.SetURL(NginxUrl("/redirect/100")); },
     ERROR_HTTP_REDIRECT_FAILED, 0, Marker::kRedirect},
    {"AuthenticationLoop",
     [](TOrvane& c) {
       // The path names the credentials httpbin accepts, user and passwd, so the password set
       // below is refused with 401 each time it is sent.
       c.SetURL(HttpbinUrl("/basic-auth/user/passwd"));
       c.SetUserName("user");
       c.SetPassword("wrong");
     },
     ERROR_INTERNET_OPERATION_CANCELLED, 401, Marker::kNeedAuth},
    {"NtlmWrongPassword",
     [](TOrvane& c) {
       const auto& ntlm = fixtures::StartNtlmServer();
       c.SetURL(HttpUrl(ntlm.host, ntlm.port, "/ntlm/matrix-wrong"));
       c.SetUserName("ORVANE\\ntlmuser");
       c.SetPassword("wrong");
     },
     ERROR_INTERNET_OPERATION_CANCELLED, 401, Marker::kNeedAuth},
    {"NtlmProxyWantsCredentials", ThroughNtlmProxy(false), ERROR_INTERNET_OPERATION_CANCELLED, 407,
     Marker::kNeedProxyAuth},
    {"NtlmProxyCredentialsFromTheHandler", ThroughNtlmProxy(true), 0, 200},
    {"StaleDigestLoop",
     [](TOrvane& c) {
       // Counts across the modes, so their runs ask for matrix-1, matrix-2 and matrix-3, and no
       // run meets a path that an earlier one has used.
       static int serial = 0;
       const auto& digest = fixtures::StartDigestServer();
       c.SetURL(HttpUrl(digest.host, digest.port, "/MD5/stale/matrix-" + std::to_string(++serial)));
       c.SetUserName("user");
       c.SetPassword("passwd");
     },
     ERROR_INTERNET_OPERATION_CANCELLED, 401, Marker::kNeedAuth},
};

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Resolution fails without a packet leaving the machine: the row runs again in a new network
// namespace whose only link is loopback.
TEST(FaultMatrixIsolated, NameNotResolved) {
  if (!fixtures::InIsolatedNetwork()) {
    const std::optional<int> status =
        fixtures::RunInIsolatedNetwork("FaultMatrixIsolated.NameNotResolved");
    if (!status) GTEST_SKIP() << "no network namespaces here";
    EXPECT_EQ(*status, 0);
    return;
  }
  // Kept out of kRows because it may run only inside the isolated network, while other rows need
  // servers. It still passes through ExpectRow, so the same rules apply to it.
  const FaultRow row{"NameNotResolved", [](TOrvane& c) { c.SetURL("http://name.invalid/"); },
                     ERROR_INTERNET_NAME_NOT_RESOLVED, 0};
  for (Mode mode : {Mode::kSyncRaising, Mode::kSyncQuiet, Mode::kAsync}) ExpectRow(row, mode);
}

}  // namespace
}  // namespace orvane_test
