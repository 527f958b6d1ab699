// Hostile input on both sides: texts that would change the request are refused before anything
// is sent (the fault server records what arrives), and responses with invalid framing or header
// lines end the request with their own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "request_support.h"

namespace orvane_test {
namespace {

using namespace std::string_literals;

// The requests the fault server received whose bytes hold `marker` (and `also`).
size_t ReceivedHolding(const std::string& marker, const std::string& also = "") {
  // Both texts must occur in the same request, and a request counts once however often it holds
  // them. Callers put a marker of their own into the URL, which keeps the requests of other tests
  // out of the count.
  const std::vector<std::string> received = fixtures::StartFaultServer().Received();
  return std::count_if(received.begin(), received.end(), [&](const std::string& request) {
    return request.find(marker) != std::string::npos && request.find(also) != std::string::npos;
  });
}

std::string FaultProxy(const std::string& userInfo) {
  return "http://" + userInfo + "127.0.0.1:" + std::to_string(fixtures::StartFaultServer().port);
}

// Holds no expected code, because every case must end with ERROR_INVALID_PARAMETER.
struct HostileCase {
  const char* name;
  std::function<void(TOrvane&)> configure;
};

void PrintTo(const HostileCase& each, std::ostream* out) {
  *out << each.name;
}

class OrvaneHostileInput : public ::testing::TestWithParam<HostileCase> {};

// The server asks for Digest, which puts the user name into a header line as it stands.
TEST_P(OrvaneHostileInput, IsRefusedBeforeAnythingIsSent) {
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    // Gives for example case=MethodWithZeroByte-sync. The prefix and the suffix keep one marker
    // from being found inside another, even where case names overlap, so each run counts its own
    // requests only.
    const std::string marker = std::string("case=") + GetParam().name + (sync ? "-sync" : "-async");
    TForm form(nullptr);
    auto* c = new TOrvane(&form);
    c->SetURL(FaultUrl("/digest?" + marker));
    c->SetDefaultUi(false);
    // The setters must accept the text without complaint; the refusal is expected from Start. An
    // exception thrown here would fail the test.
    GetParam().configure(*c);
    int errors = 0;
    c->SetOnError(TNotifyEvent([&](TObject*) { ++errors; }));
    // The asynchronous start must throw as well, since the check comes before anything is sent and
    // the caller is still there to receive the exception.
    EXPECT_THROW(c->Start(sync), EInetError);
    EXPECT_EQ(c->LastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(errors, 1);
    c->Stop();
    EXPECT_EQ(ReceivedHolding(marker), 0u);
  }
}

// The s suffix matters in the cases with a zero byte. It builds the string with its full length,
// whereas a plain literal would end at the zero byte and the rest would never reach the component.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneHostileInput,
    ::testing::Values(
        HostileCase{"UserNameWithLineBreak",
                    [](TOrvane& c) { c.SetUserName("u\r\nX-Injected: 1"); }},
        HostileCase{"PasswordWithLineBreak",
                    [](TOrvane& c) {
                      c.SetUserName("u");
                      // A bare line feed, without the carriage return used for the user name, must
                      // be refused too.
                      c.SetPassword("p\nX-Injected: 1");
                    }},
        HostileCase{"UserNameWithZeroByte", [](TOrvane& c) { c.SetUserName("u\0X-Injected"s); }},
        HostileCase{"ProxyUserNameWithLineBreak",
                    [](TOrvane& c) { c.SetProxyUserName("u\r\nX-Injected: 1"); }},
        HostileCase{"ProxyPasswordWithZeroByte",
                    [](TOrvane& c) { c.SetProxyPassword("p\0X-Injected"s); }},
        HostileCase{"ProxyUserPartWithEscapedLineBreak",
                    [](TOrvane& c) { c.SetProxy(FaultProxy("u%0D%0AX-Injected:%201:p@")); }},
        HostileCase{"ProxyWithZeroByte",
                    [](TOrvane& c) { c.SetProxy(FaultProxy("") + "\0X-Injected"s); }},
        HostileCase{"UserAgentWithZeroByte", [](TOrvane& c) { c.SetUserAgent("a\0X-Injected"s); }},
        HostileCase{"MethodWithZeroByte", [](TOrvane& c) { c.SetMethod("GE\0T"s); }},
        HostileCase{"AcceptTypeWithZeroByte",
                    [](TOrvane& c) {
                      TStringList types;
                      types.Add("text/plain\0X-Injected"s);
                      c.SetAcceptTypes(&types);
                    }},
        HostileCase{"HeaderLineWithZeroByte",
                    [](TOrvane& c) {
                      TStringList headers;
                      headers.Add("X-A: 1\0X-Injected: 1"s);
                      c.SetRequestHeaders(&headers);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Credentials set by an OnNeedAuth handler are checked before the request goes out again.
TEST(OrvaneHostileInput, CredentialsFromAnAuthenticationHandlerAreCheckedBeforeTheResend) {
  const std::string marker = "case=resend";
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetURL(FaultUrl("/digest?" + marker));
  c->SetDefaultUi(false);
  // The first request goes out without credentials and is answered with 401, which calls this
  // handler. The line break therefore appears only after the checks made at the start have passed.
  c->SetOnNeedAuth(TNotifyEvent([&](TObject*) { c->SetUserName("u\r\nX-Injected: 1"); }));
  EXPECT_THROW(c->StartSync(), EInetError);
  EXPECT_EQ(c->LastError(), ERROR_INVALID_PARAMETER);
  // Still the status of the first answer, since no second request followed to replace it.
  EXPECT_EQ(c->StatusCode(), 401);
  // The one request is the first, harmless one; a resend would make it two. The next check shows
  // that the one received does not hold the added text.
  EXPECT_EQ(ReceivedHolding(marker), 1u);
  EXPECT_EQ(ReceivedHolding(marker, "X-Injected"), 0u);
}

TEST(OrvaneHostileResponse, InvalidFramingAndHeaderLinesEndTheRequestWithTheirCode) {
  struct Case {
    const char* path;
    DWORD error;
  };
  const Case cases[] = {
      {"/conflicting-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/overflowing-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/unparseable-length", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/overflowing-chunk", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/bare-cr-header", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/nul-header", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"/huge-headers", ERROR_INSUFFICIENT_BUFFER},  // more than the 8 KiB the component reads
      {"/many-headers", ERROR_INSUFFICIENT_BUFFER},
      {"/giant-header", ERROR_INSUFFICIENT_BUFFER},
  };
  // Each path gets its own form and component, so no header line or body left by one response can
  // affect the checks of the next.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.path);
    TForm form(nullptr);
    auto* c = new TOrvane(&form);
    c->SetURL(FaultUrl(each.path));
    EXPECT_THROW(c->StartSync(), EInetError);
    EXPECT_EQ(c->LastError(), each.error);
    // Looks for the line in the parsed list, so header text smuggled in by a bad response must not
    // show up as a header of its own.
    EXPECT_EQ(c->ResponseHeaders()->Text().find("X-Injected"), std::string::npos);
    EXPECT_LT(c->ResponseBody()->Size(), 5);
    // A raised failure can leave the request open, so it is ended here before the form destroys
    // the component.
    c->Stop();
  }
}

}  // namespace
}  // namespace orvane_test
