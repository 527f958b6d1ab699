// Responses that ask for credentials, in both modes: the events, the credential provider, the
// resends and how the request ends. Sends are counted by OnSendingRequest, which the internet
// layer reports once for every request that goes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <tuple>

#include "request_support.h"

namespace orvane_test {
namespace {

// Runs requests against servers and a proxy that demand credentials, and checks how many requests
// were sent, which events fired and in what state the component was left. A table row is data: the
// fixture turns it into settings and handlers, the request runs synchronously or with the owner
// thread pumping messages, and the counters are then compared with the row. Credentials can come
// from settings made before the start, from the event handler, or from a provider installed for
// the whole process. Later suites cover stopping inside OnError, the resend budget per request,
// requests counted by the server, and stale Digest nonces.
enum class Target { kBasic, kDigest, kDigestSha256WithIntegrity, kProxy };

// What the OnNeedAuth and OnNeedProxyAuth handlers do.
enum class Answer { kNothing, kRight, kWrong, kStop };

// What the installed credential provider does (with DefaultUi on).
enum class Provider { kNone, kRight, kWrong, kCancels };

// The defaults describe the plain success: the first send is challenged, one handler call supplies
// the credentials, and the resend brings 200, which makes 2 sends and 1 question. Rows that end
// otherwise spell out the later fields by position, so a new field belongs at the end or the rows
// must change with it.
struct AuthCase {
  const char* name;
  Target target;
  Answer answer;
  // Counts resends, not sends: with 3, a request that is refused throughout goes out 1 + 3 = 4
  // times. Zero and negative values both leave just the first send.
  int32_t authRetries = 3;
  Provider provider = Provider::kNone;
  // What the request must come to.
  int status = 200;
  int sends = 2;
  int asked = 1;  // OnNeedAuth, or OnNeedProxyAuth for the proxy
  // Can be lower than asked. With a wrong provider and 3 resends, the event fires for all 4
  // refusals, but the provider is consulted 3 times, since after the fourth refusal no resend is
  // left to use its answer.
  int providerCalls = 0;
  bool cancelled = false;  // one OnError, LastError 12017, Busy left on, no OnRequestComplete
};

const AuthCase kAuthCases[] = {
    {"BasicAnsweredInTheHandler", Target::kBasic, Answer::kRight},
    {"DigestAnsweredInTheHandler", Target::kDigest, Answer::kRight},
    {"DigestSha256WithIntegrityAnsweredInTheHandler", Target::kDigestSha256WithIntegrity,
     Answer::kRight},
    {"ProxyAnsweredInTheHandler", Target::kProxy, Answer::kRight},
    {"BasicRefusedUntilTheResendsAreUsedUp", Target::kBasic, Answer::kNothing, 3, Provider::kNone,
     401, 4, 4, 0, true},
    {"DigestWithAWrongPasswordUntilTheResendsAreUsedUp", Target::kDigest, Answer::kWrong, 3,
     Provider::kNone, 401, 4, 4, 0, true},
    {"ProxyRefusedUntilTheResendsAreUsedUp", Target::kProxy, Answer::kWrong, 3, Provider::kNone,
     407, 4, 4, 0, true},
    {"NoResendsAllowed", Target::kBasic, Answer::kRight, 0, Provider::kNone, 401, 1, 1, 0, true},
    {"NegativeResendsAllowNone", Target::kDigest, Answer::kRight, -1, Provider::kNone, 401, 1, 1, 0,
     true},
    {"ProviderAnswers", Target::kBasic, Answer::kNothing, 3, Provider::kRight, 200, 2, 1, 1},
    {"ProviderAnswersForTheProxy", Target::kProxy, Answer::kNothing, 3, Provider::kRight, 200, 2, 1,
     1},
    {"ProviderCancels", Target::kDigest, Answer::kNothing, 3, Provider::kCancels, 401, 1, 1, 1,
     true},
    {"ProviderAnswersWrongAtMostAsOftenAsResendsAreAllowed", Target::kBasic, Answer::kNothing, 3,
     Provider::kWrong, 401, 4, 4, 3, true},
    {"StopBeforeTheResendDecision", Target::kBasic, Answer::kStop, 3, Provider::kNone, 401, 1, 1},
    {"StopBeforeTheProxyResendDecision", Target::kProxy, Answer::kStop, 3, Provider::kNone, 407, 1,
     1},
};

// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const AuthCase& each, std::ostream* out) {
  *out << each.name;
}

// The httpbin paths carry the user name and password the server will accept, so they must agree
// with what AnswerInTheHandler and TestProvider supply. The proxy target is a page without
// authentication, which leaves the proxy as the sole source of a challenge.
std::string TargetUrl(Target target) {
  switch (target) {
    case Target::kBasic:
      return HttpbinUrl("/basic-auth/user/passwd");
    case Target::kDigest:
      return HttpbinUrl("/digest-auth/auth/user/passwd");
    case Target::kDigestSha256WithIntegrity:
      return HttpbinUrl("/digest-auth/auth-int/user/passwd/SHA-256");
    case Target::kProxy:
      return HttpbinUrl("/get");
  }
  return {};
}

// Shared between the test body and the provider callback through the context pointer. The two
// results are atomic so that they can be read whichever thread ran the callback; behaviour is a
// plain field and has to be set before the provider is installed.
struct ProviderState {
  Provider behaviour = Provider::kNone;
  std::atomic<int> calls = 0;
  std::atomic<BOOL> proxyAsked = FALSE;
};

// Answers through the caller's buffers and returns TRUE, or returns FALSE to decline, which ends
// the request with no resend. The context must point to a live ProviderState.
BOOL TestProvider(const INTERNET_CREDENTIAL_REQUEST* asked, LPSTR user, DWORD userSize,
                  LPSTR password, DWORD passwordSize, LPVOID context) {
  auto& state = *static_cast<ProviderState*>(context);
  ++state.calls;
  state.proxyAsked = asked->fProxy;
  if (state.behaviour == Provider::kCancels) return FALSE;
  const auto& squid = fixtures::StartSquid();
  // The user name is right even for kWrong; the password alone makes that answer fail.
  const std::string name = asked->fProxy ? squid.user : "user";
  const std::string secret = state.behaviour == Provider::kWrong ? "wrong"
                             : asked->fProxy                     ? squid.password
                                                                 : "passwd";
  // snprintf cuts the text to the buffer size and terminates it, so a short buffer cannot be
  // overrun.
  snprintf(user, userSize, "%s", name.c_str());
  snprintf(password, passwordSize, "%s", secret.c_str());
  return TRUE;
}

// Installs the test provider for one case; the previous one comes back afterwards.
class ProviderInstalled {
 public:
  explicit ProviderInstalled(ProviderState& state)
      : previous_(InternetSetCredentialProvider(TestProvider, &state)) {}
  ~ProviderInstalled() { InternetSetCredentialProvider(previous_, nullptr); }
  // A copy would put the previous provider back twice, the first time while the test still needs
  // its own.
  ProviderInstalled(const ProviderInstalled&) = delete;
  ProviderInstalled& operator=(const ProviderInstalled&) = delete;

 private:
  INTERNET_CREDENTIAL_PROVIDER previous_;
};

class AuthTable : public RequestTest,
                  public ::testing::WithParamInterface<std::tuple<AuthCase, bool>> {
 protected:
  const AuthCase& Case() const { return std::get<0>(GetParam()); }
  bool Async() const { return std::get<1>(GetParam()); }

  void Configure() {
    const AuthCase& each = Case();
    c->SetURL(TargetUrl(each.target));
    c->SetAuthRetries(each.authRetries);
    c->SetDefaultUi(each.provider != Provider::kNone);
    // The proxy gets an address here but no credentials, so the first send must be answered with
    // 407 before the handler or the provider can supply any.
    if (each.target == Target::kProxy) {
      const auto& squid = fixtures::StartSquid();
      c->SetProxy(squid.host + ":" + std::to_string(squid.auth_port));
    }
    c->SetOnSendingRequest(sends.Event());
    c->SetOnError(errors.Event());
    c->SetOnRequestComplete(complete.Event());
    // Only the event that fits the target gets an answer, but both are counted, so a challenge
    // sent to the wrong event shows up as a call where the test expects 0.
    TCountingHandler& asking = each.target == Target::kProxy ? needProxyAuth : needAuth;
    asking.action = [this](TObject*) { AnswerInTheHandler(); };
    c->SetOnNeedAuth(needAuth.Event());
    c->SetOnNeedProxyAuth(needProxyAuth.Event());
  }

  void AnswerInTheHandler() {
    const AuthCase& each = Case();
    // Stop runs inside the event, before the component decides on a resend; this is why the stop
    // rows expect a single send and neither OnError nor OnRequestComplete.
    if (each.answer == Answer::kStop) return c->Stop();
    if (each.answer == Answer::kNothing) return;
    // An empty string stands for the right password here, because that differs between the proxy
    // and the server and is filled in below.
    const std::string password = each.answer == Answer::kWrong ? "wrong" : "";
    if (each.target == Target::kProxy) {
      const auto& squid = fixtures::StartSquid();
      c->SetProxyUserName(squid.user);
      c->SetProxyPassword(password.empty() ? squid.password : password);
    } else {
      c->SetUserName("user");
      c->SetPassword(password.empty() ? "passwd" : password);
    }
  }

  // Runs the request to its end: the synchronous call returns, or the asynchronous request
  // completes, fails or is stopped.
  bool Run() {
    c->SetRaiseExceptions(false);
    if (!Async()) return c->StartSync();
    EXPECT_TRUE(c->Start(false));
    const bool ended = PumpUntil([&] {
      // A stopped request raises neither event, so its end shows only in Busy going off. Busy is
      // no use for the other rows: a request that was given up stays busy until Stop is called.
      return complete.calls > 0 || errors.calls > 0 ||
             (Case().answer == Answer::kStop && !c->Busy());
    });
    EXPECT_TRUE(ended) << "the asynchronous request did not end";
    return ended && complete.calls > 0;
  }

  TCountingHandler sends, errors, complete, needAuth, needProxyAuth;
};

TEST_P(AuthTable, EndsAsTheResponsesAndAnswersSay) {
  const AuthCase& each = Case();
  ProviderState provider;
  provider.behaviour = each.provider;
  // Declared after provider so that it is destroyed first: the callback is uninstalled before the
  // state it points to goes away.
  ProviderInstalled installed(provider);
  Configure();
  const bool succeeded = Run();
  const bool stopped = each.answer == Answer::kStop;
  const bool completes = !each.cancelled && !stopped;
  // The result of a stopped request is left unchecked; its row is judged by the status, the counts
  // and Busy.
  if (!stopped) {
    EXPECT_EQ(succeeded, completes);
  }
  EXPECT_EQ(c->StatusCode(), each.status);
  // Must be read before the Stop below, which clears it. A cancelled row is still busy here and
  // its DoneEvent is unset, while the other rows have already let go of the request.
  EXPECT_EQ(c->Busy(), each.cancelled);
  const bool proxy = each.target == Target::kProxy;
  EXPECT_EQ(needAuth.calls, proxy ? 0 : each.asked);
  EXPECT_EQ(needProxyAuth.calls, proxy ? each.asked : 0);
  EXPECT_EQ(provider.calls, each.providerCalls);
  if (each.providerCalls > 0) {
    EXPECT_EQ(provider.proxyAsked, proxy ? TRUE : FALSE);
  }
  if (each.cancelled) {
    EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_TIMEOUT);
  }
  if (completes) {
    EXPECT_EQ(c->LastError(), 0u);
    // Shows that the text is the final answer and not the body of the refusal: the proxy page
    // echoes the requested URL, the authentication pages name the user.
    EXPECT_TRUE(JsonHas(c->Text(), proxy ? "url" : "user", proxy ? TargetUrl(each.target) : "user"))
        << c->Text();
  }
  // Stop releases what is left (at once, or through a worker that is still ending) without a
  // further event.
  c->Stop();
  EXPECT_TRUE(PumpUntil([&] { return !c->Busy(); }));
  // The totals are compared after Stop and the pumping, so an extra event caused by the stop
  // itself would be counted too.
  EXPECT_EQ(sends.calls, each.sends);
  EXPECT_EQ(errors.calls, each.cancelled ? 1 : 0);
  EXPECT_EQ(complete.calls, completes ? 1 : 0);
}

// Combine crosses the rows with both modes, so a row added to the table is tested twice, for
// example as NoResendsAllowedSync and NoResendsAllowedAsync.
INSTANTIATE_TEST_SUITE_P(Cases, AuthTable,
                         ::testing::Combine(::testing::ValuesIn(kAuthCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

class AuthModes : public RequestTest, public ::testing::WithParamInterface<bool> {};

// Stop from the OnError handler of an ended authentication releases the request in both modes,
// also while the asynchronous worker that delivers OnError is still running.
TEST_P(AuthModes, StopFromOnErrorOfAnEndedAuthenticationReleasesTheRequest) {
  c->SetURL(HttpbinUrl("/basic-auth/user/passwd"));
  c->SetDefaultUi(false);
  c->SetAuthRetries(0);
  c->SetRaiseExceptions(false);
  TCountingHandler errors, complete;
  // Stops the component from inside its own event. In the asynchronous mode the release may finish
  // only after the handler returns, hence the pumping for Busy below.
  errors.action = [&](TObject*) { c->Stop(); };
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  if (GetParam()) {
    ASSERT_TRUE(c->Start(false));
  } else {
    EXPECT_FALSE(c->StartSync());
  }
  EXPECT_TRUE(PumpUntil([&] { return errors.calls > 0 && !c->Busy(); }));
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 5000), WAIT_OBJECT_0);
  // The stop must not overwrite the error that ended the request.
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(complete.calls, 0);
}

// The resends are counted per request: a request after one that used them all has all of its own.
TEST_P(AuthModes, EachRequestHasResendsOfItsOwn) {
  c->SetURL(HttpbinUrl("/basic-auth/user/passwd"));
  c->SetDefaultUi(false);
  c->SetAuthRetries(2);
  c->SetRaiseExceptions(false);
  TCountingHandler sends, errors;
  c->SetOnSendingRequest(sends.Event());
  c->SetOnError(errors.Event());
  // No Stop comes between the two requests, so the second start must be accepted directly after
  // one that was given up.
  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    sends.calls = 0;
    errors.calls = 0;
    if (GetParam()) {
      ASSERT_TRUE(c->Start(false));
    } else {
      EXPECT_FALSE(c->StartSync());
    }
    ASSERT_TRUE(PumpUntil([&] { return errors.calls > 0; }));
    EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    // Two resends plus the first send make 3. The count also tells a request that really ran from
    // a start that was refused, which would send nothing.
    EXPECT_EQ(sends.calls, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AuthModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Async" : "Sync"; });

// Once a request's challenge is known, each later send goes out with the credentials at once
// (counted by the server); only the first send, whose challenge is not yet known, costs a probe.
struct WireCase {
  const char* name;
  const char* passwordAtStart;  // "" for none
  const char* passwordInTheHandler;
  int status;
  int requests;
  int needAuth;
};

void PrintTo(const WireCase& each, std::ostream* out) {
  *out << each.name;
}

// WrongPasswordFromTheStart takes 5 requests: the first send costs a probe and an answer, then 3
// resends follow, and the 4 sends that end refused raise OnNeedAuth 4 times. Without a password at
// the start the first send is a single request, which gives 4. These numbers rest on the default
// of 3 resends, as the test does not set AuthRetries.
const WireCase kWireCases[] = {
    {"WrongPasswordFromTheStart", "wrong", "", 401, 5, 4},
    {"WrongPasswordFromTheHandler", "", "wrong", 401, 4, 4},
    {"RightPasswordFromTheHandler", "", "passwd", 200, 2, 1},
    {"RightPasswordFromTheStart", "passwd", "", 200, 2, 0},
};

class CredentialsAtOnce : public RequestTest,
                          public ::testing::WithParamInterface<std::tuple<WireCase, bool>> {};

TEST_P(CredentialsAtOnce, EachSendOfAKnownChallengeIsOneRequest) {
  const auto& [each, async] = GetParam();
  const auto& nginx = fixtures::StartNginx();
  const std::string path = "/basic/7";
  nginx.File(7);
  c->SetURL(NginxUrl(path));
  c->SetDefaultUi(false);
  c->SetRaiseExceptions(false);
  if (*each.passwordAtStart) {
    c->SetUserName("user");
    c->SetPassword(each.passwordAtStart);
  }
  TCountingHandler sends, needAuth, errors, complete;
  needAuth.action = [&](TObject*) {
    // Returning without a change leaves the password from the start in place, so the resends
    // repeat it.
    if (!*each.passwordInTheHandler) return;
    c->SetUserName("user");
    c->SetPassword(each.passwordInTheHandler);
  };
  c->SetOnSendingRequest(sends.Event());
  c->SetOnNeedAuth(needAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  // The server's log also holds requests of other tests, so entries are filtered by path and the
  // count before the start is subtracted.
  const auto requestsFor = [&] {
    const auto log = nginx.AccessLog();
    return std::count_if(log.begin(), log.end(),
                         [&](const auto& entry) { return entry.uri == path; });
  };
  const auto before = requestsFor();
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    c->StartSync();
  }
  c->Stop();
  EXPECT_EQ(c->StatusCode(), each.status);
  EXPECT_EQ(requestsFor() - before, each.requests);
  // The probe and its answer raise OnSendingRequest separately, so the event count must equal the
  // server's own count.
  EXPECT_EQ(sends.calls, each.requests);
  EXPECT_EQ(needAuth.calls, each.needAuth);
}

INSTANTIATE_TEST_SUITE_P(Cases, CredentialsAtOnce,
                         ::testing::Combine(::testing::ValuesIn(kWireCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

// A Digest server that calls every answer stale, with a fresh nonce each time, gets one answer
// for each allowed resend beyond the first send's probe and answer: AuthRetries + 2 requests, each
// answer verifying, and the request ends as given up.
class StaleDigest : public RequestTest,
                    public ::testing::WithParamInterface<std::tuple<int32_t, bool>> {};

TEST_P(StaleDigest, ResendsCountAgainstAuthRetries) {
  const auto& [retries, async] = GetParam();
  const auto& digest = fixtures::StartDigestServer();
  // Gives each run a token of its own, also across the parameter sets, so that the server's tally
  // for it starts from nothing.
  static std::atomic<int> serial = 0;
  const std::string token = "stale-" + std::to_string(++serial);
  c->SetURL(HttpUrl(digest.host, digest.port, "/MD5/stale/" + token));
  c->SetUserName("user");
  c->SetPassword("passwd");
  c->SetAuthRetries(retries);
  c->SetDefaultUi(false);
  c->SetRaiseExceptions(false);
  TCountingHandler sends, needAuth, errors, complete;
  c->SetOnSendingRequest(sends.Event());
  c->SetOnNeedAuth(needAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  if (async) {
    ASSERT_TRUE(c->Start(false));
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    EXPECT_FALSE(c->StartSync());
  }
  EXPECT_EQ(c->StatusCode(), 401);
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  c->Stop();
  const fixtures::DigestTally tally = digest.Tally(token);
  // With 3 resends the server sees 5 requests: the probe, the first answer and 3 further answers.
  // The 4 that carry credentials verify and are still refused as stale, and each of those refusals
  // raises OnNeedAuth; the probe's challenge does not. With 0 resends the figures are 2 requests,
  // 1 verified and 1 event.
  EXPECT_EQ(tally.requests, retries + 2);
  EXPECT_EQ(tally.verified, retries + 1);
  EXPECT_EQ(tally.failed, 0);
  EXPECT_EQ(sends.calls, retries + 2);
  EXPECT_EQ(needAuth.calls, retries + 1);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(complete.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Retries, StaleDigest,
                         ::testing::Combine(::testing::Values(0, 3), ::testing::Bool()),
                         [](const auto& info) {
                           return "AuthRetries" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

}  // namespace
}  // namespace orvane_test
