// Proxies: credentials set before Start, and the machine's proxy from the environment.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "request_support.h"

namespace orvane_test {
namespace {

std::string SquidAddress(int port) {
  return fixtures::StartSquid().host + ":" + std::to_string(port);
}

// The port follows the scheme, while the host is the caller's choice because the no_proxy rows are
// matched against the host as the URL spells it. The path names a 3000-byte file, which is the
// body the credentials test compares with.
std::string NginxTarget(bool secure, const std::string& host) {
  const auto& nginx = fixtures::StartNginx();
  return std::string(secure ? "https://" : "http://") + host + ":" +
         std::to_string(secure ? nginx.https_port : nginx.http_port) + nginx.File(3000);
}

// Proxy credentials set before Start go out with the request (and the tunnel's CONNECT): the
// proxy never has to ask, also for the next request of the session.
class ProxyCredentialsBeforeStart : public RequestTest,
                                    public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  bool Secure() const { return std::get<0>(GetParam()); }
  bool Async() const { return std::get<1>(GetParam()); }

  // Asynchronously, the wait ends on a completion or an error, whichever comes, so a failed
  // request does not have to run into the time limit. The counters add up over both requests: in
  // the second one complete.calls is already 1, so it is errors.calls == 0 that tells success from
  // failure.
  bool Run() {
    // Taken before Start, so that an event delivered while Start is still running is counted as
    // well.
    const int before = complete.calls + errors.calls;
    if (!Async()) return c->StartSync();
    EXPECT_TRUE(c->Start(false));
    EXPECT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > before; }));
    return complete.calls > 0 && errors.calls == 0;
  }

  TCountingHandler needProxyAuth, complete, errors;
};

TEST_P(ProxyCredentialsBeforeStart, ReachTheProxyWithoutAHandler) {
  const auto& squid = fixtures::StartSquid();
  c->SetProxy(SquidAddress(squid.auth_port));
  c->SetProxyUserName(squid.user);
  c->SetProxyPassword(squid.password);
  c->SetURL(NginxTarget(Secure(), "localhost"));
  c->SetDefaultUi(false);
  c->SetRaiseExceptions(false);
  c->SetOnNeedProxyAuth(needProxyAuth.Event());
  c->SetOnRequestComplete(complete.Event());
  c->SetOnError(errors.Event());
  // Both requests use the same component with nothing set again in between, so the second shows
  // that the credentials outlast the first.
  for (int request = 1; request <= 2; ++request) {
    ASSERT_TRUE(Run()) << "request " << request << ", LastError " << c->LastError();
    EXPECT_EQ(c->StatusCode(), 200);
    EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 3000));
  }
  // Checked after both requests. The handler is attached only to be counted: a 200 alone would not
  // show whether the component had to ask first.
  EXPECT_EQ(needProxyAuth.calls, 0);
}

// Combine gives four instances. The first flag is the scheme and the second the mode, as Secure()
// and Async() read them, so (true, false) is named HttpsSync.
INSTANTIATE_TEST_SUITE_P(Modes, ProxyCredentialsBeforeStart,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Https" : "Http") +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

// Wrong ones are still refused, and the handler may put them right.
TEST_F(RequestTest, WrongProxyCredentialsSetBeforeStartAreAnsweredInTheHandler) {
  const auto& squid = fixtures::StartSquid();
  c->SetProxy(SquidAddress(squid.auth_port));
  c->SetProxyUserName(squid.user);
  c->SetProxyPassword("wrong");
  c->SetURL(NginxTarget(false, "127.0.0.1"));
  c->SetDefaultUi(false);
  TCountingHandler needProxyAuth;
  // Only the password is replaced; the user name set above stays in force for the repeated
  // attempt.
  needProxyAuth.action = [&](TObject*) { c->SetProxyPassword(squid.password); };
  c->SetOnNeedProxyAuth(needProxyAuth.Event());
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 200);
  // Exactly one call: the wrong password led to one question, and the corrected one was accepted
  // without another.
  EXPECT_EQ(needProxyAuth.calls, 1);
}

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets the proxy variables for one case; the process's own come back afterwards.
class ProxyEnvironment {
 public:
  // Every listed variable is cleared before the case's own are set, so a proxy configured on the
  // machine cannot change a row's result. The value is copied into saved_ before unsetenv, after
  // which the pointer from getenv may no longer be used. A variable set to an empty string is
  // saved too, since getenv returns null only for an absent one.
  explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kProxyVariables) {
      if (const char* value = getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ProxyEnvironment() {
    // Clearing comes first because a variable the case added has no entry in saved_ and would
    // otherwise stay set for later tests. Only names in kProxyVariables are cleared, so a case
    // must not set others.
    for (const char* name : kProxyVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

// Where a request went: through the proxy that wants credentials (it answers 407, for a tunnel
// too), through the open one (200 and its Via line), straight to the server (200 without Via), or
// to the closed port that stands for a variable that must not be used (12029).
enum class Route { kAuthProxy, kOpenProxy, kDirect, kNothingThere };

const char* RouteName(Route route) {
  switch (route) {
    case Route::kAuthProxy:
      return "the proxy";
    case Route::kOpenProxy:
      return "the open proxy";
    case Route::kDirect:
      return "direct";
    case Route::kNothingThere:
      return "a closed port";
  }
  return "?";
}

bool HasVia(const TOrvane& c) {
  for (int i = 0; i < c.ResponseHeaders()->Count(); ++i) {
    // rfind with position 0 can match only at the start of the line, so this is a case-sensitive
    // prefix test: "Via: 1.1 x" matches, "X-Via: 1.1 x" does not.
    if (c.ResponseHeaders()->Strings(i).rfind("Via:", 0) == 0) return true;
  }
  return false;
}

// Runs one synchronous request and deduces the route from its outcome. The caller sets the URL and
// any proxy beforehand, and can still read StatusCode and LastError afterwards. An outcome that
// fits no route gives nullopt instead of a guess.
std::optional<Route> RouteOf(TOrvane& c) {
  c.SetDefaultUi(false);
  c.SetAuthRetries(0);
  // Failures are expected outcomes here, so they have to come back through LastError and not as
  // exceptions.
  c.SetRaiseExceptions(false);
  const bool done = c.StartSync();
  if (c.StatusCode() == 407 && c.LastError() == ERROR_INTERNET_OPERATION_CANCELLED) {
    return Route::kAuthProxy;
  }
  // A direct request to an address where nobody listens ends here too, which is what the [::1]
  // rows rely on.
  if (c.LastError() == ERROR_INTERNET_CANNOT_CONNECT) return Route::kNothingThere;
  if (done && c.StatusCode() == 200) return HasVia(c) ? Route::kOpenProxy : Route::kDirect;
  return std::nullopt;
}

struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::string> environment;  // {auth}, {open}, {closed} stand for proxies
  bool secure;
  const char* host;
  Route route;
};

// Text without a placeholder, such as "*", "localhost" or an empty value, comes back unchanged.
// The inner loop searches from the start after each replacement, and ends because no address
// contains its own placeholder.
std::string Expand(std::string value) {
  const auto& squid = fixtures::StartSquid();
  const std::pair<std::string, std::string> names[] = {
      {"{auth}", SquidAddress(squid.auth_port)},
      {"{open}", "http://" + SquidAddress(squid.port)},
      {"{closed}", "127.0.0.1:" + std::to_string(fixtures::ClosedPort())}};
  for (const auto& [name, address] : names) {
    for (size_t at; (at = value.find(name)) != std::string::npos;)
      value.replace(at, name.size(), address);
  }
  return value;
}

// In most rows the variable that should win names {auth} and one that must be ignored names
// {closed}, so a wrong choice shows as a different route. In LowerCaseFirst, https_proxy leads to
// a 407 and thus kAuthProxy, while taking HTTPS_PROXY would give kNothingThere. Where no_proxy
// should apply, the proxy is {closed} and success means kDirect. The [::1] rows use {auth}
// instead, because there going direct is what fails to connect.
const EnvironmentCase kEnvironmentCases[] = {
    {"NoVariables", {}, false, "127.0.0.1", Route::kDirect},
    {"HttpProxy", {{"http_proxy", "{auth}"}}, false, "127.0.0.1", Route::kAuthProxy},
    {"HttpProxyCarriesTheRequest",
     {{"http_proxy", "{open}"}},
     false,
     "127.0.0.1",
     Route::kOpenProxy},
    {"UpperCaseHttpProxyIgnored", {{"HTTP_PROXY", "{closed}"}}, false, "127.0.0.1", Route::kDirect},
    {"HttpsProxyForHttps",
     {{"https_proxy", "{auth}"}, {"http_proxy", "{closed}"}},
     true,
     "localhost",
     Route::kAuthProxy},
    {"HttpsProxyNotForHttp", {{"https_proxy", "{closed}"}}, false, "127.0.0.1", Route::kDirect},
    {"UpperCaseHttpsProxy", {{"HTTPS_PROXY", "{auth}"}}, true, "localhost", Route::kAuthProxy},
    {"LowerCaseFirst",
     {{"https_proxy", "{auth}"}, {"HTTPS_PROXY", "{closed}"}},
     true,
     "localhost",
     Route::kAuthProxy},
    {"EmptyCountsAsUnset",
     {{"https_proxy", ""}, {"HTTPS_PROXY", "{auth}"}},
     true,
     "localhost",
     Route::kAuthProxy},
    {"AllProxyAsFallback", {{"all_proxy", "{auth}"}}, false, "127.0.0.1", Route::kAuthProxy},
    {"UpperCaseAllProxyForHttps", {{"ALL_PROXY", "{auth}"}}, true, "localhost", Route::kAuthProxy},
    {"SchemesOwnBeforeAllProxy",
     {{"http_proxy", "{auth}"}, {"all_proxy", "{closed}"}},
     false,
     "127.0.0.1",
     Route::kAuthProxy},
    {"NoProxyHost",
     {{"http_proxy", "{closed}"}, {"no_proxy", "localhost"}},
     false,
     "localhost",
     Route::kDirect},
    {"NoProxyOtherHost",
     {{"http_proxy", "{auth}"}, {"no_proxy", "example.test"}},
     false,
     "localhost",
     Route::kAuthProxy},
    {"NoProxyLeadingDot",
     {{"http_proxy", "{closed}"}, {"no_proxy", ".localhost"}},
     false,
     "localhost",
     Route::kDirect},
    {"NoProxyStarAlone",
     {{"https_proxy", "{closed}"}, {"no_proxy", "*"}},
     true,
     "localhost",
     Route::kDirect},
    {"NoProxyStarIsNoPattern",
     {{"http_proxy", "{auth}"}, {"no_proxy", "*.localhost"}},
     false,
     "localhost",
     Route::kAuthProxy},
    {"NoProxyAddress",
     {{"http_proxy", "{closed}"}, {"no_proxy", "a.test, 127.0.0.1"}},
     false,
     "127.0.0.1",
     Route::kDirect},
    {"NoProxyCidr",
     {{"https_proxy", "{closed}"}, {"no_proxy", "127.0.0.0/8"}},
     true,
     "127.0.0.1",
     Route::kDirect},
    {"NoProxyOtherCidr",
     {{"http_proxy", "{auth}"}, {"no_proxy", "10.0.0.0/8"}},
     false,
     "127.0.0.1",
     Route::kAuthProxy},
    {"NoProxyNameIsNoAddress",
     {{"http_proxy", "{auth}"}, {"no_proxy", "localhost"}},
     false,
     "127.0.0.1",
     Route::kAuthProxy},
    {"UpperCaseNoProxy",
     {{"http_proxy", "{closed}"}, {"NO_PROXY", "localhost"}},
     false,
     "localhost",
     Route::kDirect},
    // Nothing listens on [::1]: a request that went direct cannot connect.
    {"NoProxyIpv6",
     {{"http_proxy", "{auth}"}, {"no_proxy", "::1"}},
     false,
     "[::1]",
     Route::kNothingThere},
    {"NoProxyBracketedIpv6",
     {{"http_proxy", "{auth}"}, {"no_proxy", "[::1]"}},
     false,
     "[::1]",
     Route::kNothingThere},
    {"Ipv6ThroughTheProxy",
     {{"http_proxy", "{auth}"}, {"no_proxy", "::2"}},
     false,
     "[::1]",
     Route::kAuthProxy},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of the struct's raw bytes.
void PrintTo(const EnvironmentCase& each, std::ostream* out) {
  *out << each.name;
}

class EnvironmentProxy : public RequestTest,
                         public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(EnvironmentProxy, RequestTakesTheRouteTheVariablesGive) {
  const EnvironmentCase& each = GetParam();
  std::map<std::string, std::string> environment;
  for (const auto& [name, value] : each.environment) environment[name] = Expand(value);
  // Must be a named object in place before RouteOf: the variables are read when the session opens,
  // and a temporary would put the old ones back at the end of this statement.
  const ProxyEnvironment set(environment);
  c->SetURL(NginxTarget(each.secure, each.host));
  const std::optional<Route> route = RouteOf(*c);
  // Has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(route) << "status " << c->StatusCode() << ", LastError " << c->LastError();
  EXPECT_EQ(*route, each.route) << "went " << RouteName(*route) << ", expected "
                                << RouteName(each.route);
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EnvironmentProxy, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The session keeps what the environment said when it opened; a reopened one reads it again.
TEST_F(RequestTest, SessionReadsTheEnvironmentWhenItOpens) {
  c->SetURL(NginxTarget(false, "127.0.0.1"));
  {
    // The inner scope ends the override after the first request. The second, on the same
    // component, still reports kAuthProxy although http_proxy no longer has this value.
    const ProxyEnvironment set({{"http_proxy", Expand("{auth}")}});
    ASSERT_EQ(RouteOf(*c), Route::kAuthProxy);
  }
  EXPECT_EQ(RouteOf(*c), Route::kAuthProxy);
  c->SetProxy("");
  // The process's own variables are back by now, so kDirect presupposes that they name no proxy
  // for this URL.
  EXPECT_EQ(RouteOf(*c), Route::kDirect);
}

// An explicit proxy has no bypass list: the environment's no_proxy does not reach it.
TEST_F(RequestTest, ExplicitProxyIgnoresTheEnvironment) {
  // Each possible mistake has its own result: obeying no_proxy would give kDirect, taking
  // http_proxy would give kNothingThere, and only the explicit proxy answers 407.
  const ProxyEnvironment set({{"no_proxy", "*"}, {"http_proxy", Expand("{closed}")}});
  c->SetProxy(Expand("{auth}"));
  c->SetURL(NginxTarget(false, "127.0.0.1"));
  EXPECT_EQ(RouteOf(*c), Route::kAuthProxy);
}

}  // namespace
}  // namespace orvane_test
