// Failures of synchronous requests, each with RaiseExceptions on and off.
#include <gtest/gtest.h>

#include <fixtures/isolated_network.h>
#include <functional>
#include <optional>

#include "request_support.h"

namespace orvane_test {
namespace {

// Drives synchronous requests into failure and compares what each one leaves behind: the return
// value, LastError, the event counts and the exception text. A table pairs a configure callback
// with the code it should produce, and RunFailing applies that callback to a new component, starts
// it and gathers the result in an Outcome. The parameterised test checks that Outcome twice for
// each case, with the exception raised and with it swallowed. The tests after the table look at
// single failures more closely: what a header failure does to the body and to Busy, that refused
// input reaches no server, and a name that does not resolve.
struct FailureCase {
  const char* name;
  std::function<void(TOrvane&)> configure;
  DWORD error;
  bool readsOnWhenSwallowed = false;  // later checks of the body reads clear LastError
  bool responseIn = false;            // the failure came after the response: it still completes
};

void PrintTo(const FailureCase& each, std::ostream* out) {
  *out << each.name;
}

struct Outcome {
  bool started = false;
  bool raised = false;
  std::string message;
  int errors = 0;
  DWORD lastError = 0;
  int completions = 0;
};

// Reads only the configure callback of the case; the comparison with the expected code is left to
// the caller. The component belongs to the form, so it is destroyed with the form on return.
Outcome RunFailing(const FailureCase& failure, bool raise) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetRaiseExceptions(raise);
  Outcome outcome;
  c->SetOnError(TNotifyEvent([&](TObject*) { ++outcome.errors; }));
  c->SetOnRequestComplete(TNotifyEvent([&](TObject*) { ++outcome.completions; }));
  // Runs after the handlers and RaiseExceptions are set, so a case works on a component that is
  // already being observed.
  failure.configure(*c);
  try {
    // When this throws, the assignment does not happen and started keeps its false, so one check
    // of started covers both the raising and the swallowing run.
    outcome.started = c->StartSync();
  } catch (const EInetError& e) {
    outcome.raised = true;
    outcome.message = e.Message();
  }
  // Read before Stop, so the code is the one the request itself left.
  outcome.lastError = c->LastError();
  c->Stop();
  return outcome;
}

class OrvaneFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OrvaneFailure, IsReportedAsCodeEventAndException) {
  for (bool raise : {true, false}) {
    SCOPED_TRACE(raise ? "RaiseExceptions on" : "RaiseExceptions off");
    const Outcome outcome = RunFailing(GetParam(), raise);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.raised, raise);
    // For HeadersOver8KiB with exceptions off this is true and LastError must be 0, although
    // OnError still fired once. With exceptions on it is false and ERROR_INSUFFICIENT_BUFFER must
    // remain.
    const bool cleared = !raise && GetParam().readsOnWhenSwallowed;
    EXPECT_EQ(outcome.lastError, cleared ? 0 : GetParam().error);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.completions, GetParam().responseIn ? 1 : 0);
    if (raise) {
      // The whole message must equal the table's text, so a code whose message carries more than
      // that text does not fit into this suite.
      EXPECT_EQ(outcome.message, TableText(GetParam().error));
    }
  }
}

// The name field becomes part of the gtest name, so it must be unique and made of letters and
// digits. The servers are started inside the callbacks, which puts the start off until a case
// really runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneFailure,
    ::testing::Values(
        FailureCase{"ConnectionRefused",
                    [](TOrvane& c) { c.SetURL(HttpUrl("127.0.0.1", fixtures::ClosedPort(), "/")); },
                    ERROR_INTERNET_CANNOT_CONNECT},
        FailureCase{"ConnectTimeout",
                    [](TOrvane& c) {
                      const auto& fault = fixtures::StartFaultServer();
                      c.SetURL(HttpUrl(fault.host, fault.blackhole_port, "/"));
                      c.SetConnectTimeout(300);
                    },
                    ERROR_INTERNET_TIMEOUT},
        FailureCase{"CertificateExpired",
                    [](TOrvane& c) {
                      const auto& nginx = fixtures::StartNginx();
                      c.SetURL("https://localhost:" + std::to_string(nginx.https_expired_port) +
                               "/files/1");
                    },
                    ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        FailureCase{"CertificateFromUnknownCa",
                    [](TOrvane& c) {
                      const auto& nginx = fixtures::StartNginx();
                      c.SetURL("https://localhost:" + std::to_string(nginx.https_unknown_ca_port) +
                               "/files/1");
                    },
                    ERROR_INTERNET_INVALID_CA},
        FailureCase{"ResetMidBody", [](TOrvane& c) { c.SetURL(FaultUrl("/reset-mid-body")); },
                    ERROR_INTERNET_CONNECTION_RESET, false, true},
        FailureCase{"HeadersOver8KiB", [](TOrvane& c) { c.SetURL(FaultUrl("/huge-headers")); },
                    ERROR_INSUFFICIENT_BUFFER, true, true},
        FailureCase{"MethodWithLineBreak",
                    [](TOrvane& c) {
                      // This path succeeds when requested as it is, so the refusal can only come
                      // from the method set next.
                      c.SetURL(FaultUrl("/ok"));
                      // Written out unchanged, this text would finish one request head, with an
                      // added header line, and begin a second request after it.
                      c.SetMethod("GET / HTTP/1.1\r\nX-Injected: yes\r\n\r\nGET");
                    },
                    ERROR_INVALID_PARAMETER},
        FailureCase{"TransferEncodingLine",
                    [](TOrvane& c) {
                      c.SetURL(FaultUrl("/ok"));
                      c.SetMethod("POST");
                      c.SetText("abc");
                      c.RequestHeaders()->Add("Transfer-Encoding: chunked");
                    },
                    ERROR_INVALID_PARAMETER},
        FailureCase{"ContentLengthOtherThanTheBody",
                    [](TOrvane& c) {
                      c.SetURL(FaultUrl("/ok"));
                      c.SetMethod("POST");
                      c.SetText("abc");
                      // The body is three bytes long. A server that believed the 0 would take
                      // those bytes for the start of the next request.
                      c.RequestHeaders()->Add("Content-Length: 0");
                    },
                    ERROR_INVALID_PARAMETER},
        FailureCase{"HostNameWithUserInformation",
                    [](TOrvane& c) {
                      c.SetURL(FaultUrl("/ok"));
                      c.SetHostName("someone@127.0.0.1");
                    },
                    ERROR_INVALID_PARAMETER},
        FailureCase{"HeaderLineWithLineBreak",
                    [](TOrvane& c) {
                      c.SetURL(FaultUrl("/ok"));
                      c.RequestHeaders()->Add("X-Fine: 1\r\nX-Injected: yes");
                    },
                    ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrvaneFailureDetail, HeaderFailureStillReadsTheBodyWhenSwallowed) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetRaiseExceptions(false);
  // Seeds the list with one line, so the count of 1 below fits a list that the failed header read
  // neither cleared nor extended.
  c->ResponseHeaders()->Add("previous");
  c->SetURL(FaultUrl("/huge-headers"));
  TCountingHandler complete;
  c->SetOnRequestComplete(complete.Event());
  EXPECT_FALSE(c->StartSync());  // the body was read, but the request did not succeed
  EXPECT_EQ(c->Text(), "ok");
  EXPECT_EQ(c->ResponseHeaders()->Count(), 1);
  EXPECT_EQ(complete.calls, 1);
  // Unlike the raised failure in the next test, the swallowed one runs to its end and needs no
  // Stop.
  EXPECT_FALSE(c->Busy());
}

TEST(OrvaneFailureDetail, HeaderFailureRaisedLeavesTheRequestOpenButCompletes) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetURL(FaultUrl("/huge-headers"));
  TCountingHandler complete;
  c->SetOnRequestComplete(complete.Event());
  // RaiseExceptions is not set here, so the test also relies on it being on by default.
  EXPECT_THROW(c->StartSync(), EInetError);
  EXPECT_EQ(complete.calls, 1);
  // The exception leaves StartSync before the request is closed, so a caller that catches it still
  // has to call Stop.
  EXPECT_TRUE(c->Busy());
  c->Stop();
  EXPECT_FALSE(c->Busy());
}

TEST(OrvaneFailureDetail, RefusedInputSendsNothing) {
  const auto& nginx = fixtures::StartNginx();
  const size_t before = nginx.AccessLog().size();
  TOrvane c(nullptr);
  c.SetRaiseExceptions(false);
  c.SetURL(NginxUrl("/files/1"));
  c.SetMethod("GET\r\nX: y");
  EXPECT_FALSE(c.StartSync());
  // Restores a valid method, so the second refusal can only be caused by the header line, which
  // holds a bare line feed.
  c.SetMethod("GET");
  c.RequestHeaders()->Add("X-A: 1\nX-B: 2");
  EXPECT_FALSE(c.StartSync());
  EXPECT_EQ(c.LastError(), ERROR_INVALID_PARAMETER);
  // An unchanged number of log entries shows that neither of the two attempts reached the server.
  EXPECT_EQ(nginx.AccessLog().size(), before);
}

// Resolution fails without a packet leaving the machine: the case runs again in a new network
// namespace whose only link is loopback.
TEST(OrvaneFailureDetail, NameNotResolved) {
  // The test plays two parts. Outside the namespace it only starts the isolated run and judges its
  // exit status; inside, this condition is false and the loop below does the checking. The name
  // passed on must follow any renaming of the test.
  if (!fixtures::InIsolatedNetwork()) {
    const std::optional<int> status =
        fixtures::RunInIsolatedNetwork("OrvaneFailureDetail.NameNotResolved");
    if (!status) GTEST_SKIP() << "no network namespaces here";
    EXPECT_EQ(*status, 0);
    return;
  }
  for (bool raise : {true, false}) {
    // RunFailing uses neither the name nor the code, so the name can stay empty and the expected
    // code is checked directly below.
    const Outcome outcome =
        RunFailing(FailureCase{"", [](TOrvane& c) { c.SetURL("http://name.invalid/"); },
                               ERROR_INTERNET_NAME_NOT_RESOLVED},
                   raise);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.raised, raise);
    EXPECT_EQ(outcome.lastError, ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_EQ(outcome.errors, 1);
  }
}

}  // namespace
}  // namespace orvane_test
