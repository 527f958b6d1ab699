// The session: reopening on UserAgent and Proxy, credentials reaching the server, https.
#include <gtest/gtest.h>

#include "request_support.h"

namespace orvane_test {
namespace {

TEST_F(RequestTest, UserAgentChangeReopensTheOpenSession) {
  c->SetURL(HttpbinUrl("/user-agent"));
  ASSERT_TRUE(c->StartSync());
  EXPECT_TRUE(JsonHas(c->Text(), "user-agent", "Brackwell WinInet Component")) << c->Text();
  c->SetUserAgent("Orvane-Test/2");
  ASSERT_TRUE(c->StartSync());
  EXPECT_TRUE(JsonHas(c->Text(), "user-agent", "Orvane-Test/2")) << c->Text();
}

// The proxy marks what it forwards with its default staleness limit (httpbin hides Via).
bool CameThroughTheProxy(const TOrvane& c) {
  return JsonHas(c.Text(), "Cache-Control", "max-age=259200");
}

TEST_F(RequestTest, ProxyChangeSendsRequestsThroughTheProxy) {
  const auto& squid = fixtures::StartSquid();
  c->SetURL(HttpbinUrl("/headers"));
  ASSERT_TRUE(c->StartSync());
  EXPECT_FALSE(CameThroughTheProxy(*c)) << c->Text();
  c->SetProxy(squid.host + ":" + std::to_string(squid.port));
  ASSERT_TRUE(c->StartSync());
  EXPECT_TRUE(CameThroughTheProxy(*c)) << c->Text();
  c->SetProxy("");
  ASSERT_TRUE(c->StartSync());
  EXPECT_FALSE(CameThroughTheProxy(*c)) << c->Text();
}

// The proxy that wants credentials refuses the tunnel, so the https request cannot have gone
// around it; the open proxy's tunnel carries the body.
TEST_F(RequestTest, HttpsThroughTheProxyTunnel) {
  const auto& squid = fixtures::StartSquid();
  const auto& nginx = fixtures::StartNginx();
  c->SetURL("https://localhost:" + std::to_string(nginx.https_port) + nginx.File(5000));
  c->SetDefaultUi(false);
  c->SetAuthRetries(0);
  c->SetRaiseExceptions(false);
  TCountingHandler needProxyAuth;
  c->SetOnNeedProxyAuth(needProxyAuth.Event());
  c->SetProxy(squid.host + ":" + std::to_string(squid.auth_port));
  EXPECT_FALSE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 407);
  EXPECT_EQ(needProxyAuth.calls, 1);
  EXPECT_EQ(c->ResponseBody()->Size(), 0);
  c->SetProxy(squid.host + ":" + std::to_string(squid.port));
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 5000));
}

TEST_F(RequestTest, RefusedTunnelGivesTheProxysResponseLine) {
  const auto& squid = fixtures::StartSquid();
  c->SetProxy(squid.host + ":" + std::to_string(squid.port));
  c->SetURL("https://127.0.0.1:" + std::to_string(fixtures::ClosedPort()) + "/");
  try {
    c->StartSync();
    FAIL() << "nothing raised";
  } catch (const EInetError& e) {
    EXPECT_EQ(c->LastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_NE(e.Message().find("\r\nExtended error:"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("HTTP/1.1 5"), std::string::npos) << e.Message();
  }
}

TEST_F(RequestTest, CredentialsFromTheUrlAndFromThePropertiesReachTheServer) {
  const auto& httpbin = fixtures::StartHttpbin();
  c->SetDefaultUi(false);
  c->SetURL("http://user:passwd@" + httpbin.host + ":" + std::to_string(httpbin.port) +
            "/basic-auth/user/passwd");
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 200);

  TOrvane fresh(nullptr);
  fresh.SetDefaultUi(false);
  fresh.SetURL(HttpbinUrl("/basic-auth/user/passwd"));
  fresh.SetUserName("user");
  fresh.SetPassword("passwd");
  ASSERT_TRUE(fresh.StartSync());
  EXPECT_EQ(fresh.StatusCode(), 200);
}

TEST_F(RequestTest, AuthorizationLinesDoNotFollowARedirectToAnotherHost) {
  const auto& httpbin = fixtures::StartHttpbin();
  const std::string elsewhere = "http://localhost:" + std::to_string(httpbin.port) + "/headers";
  c->SetURL(HttpbinUrl("/redirect-to?url=" + elsewhere));
  c->RequestHeaders()->Add("Authorization: Basic c2VjcmV0OnNlY3JldA==");
  c->RequestHeaders()->Add("X-Kept: yes");
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->RedirectUrl(), elsewhere);
  EXPECT_TRUE(JsonHas(c->Text(), "X-Kept", "yes")) << c->Text();
  EXPECT_EQ(c->Text().find("Authorization"), std::string::npos) << c->Text();
}

TEST_F(RequestTest, MissingCredentialsEndTheRequestAsCancelled) {
  c->SetDefaultUi(false);
  c->SetAuthRetries(0);
  c->SetURL(HttpbinUrl("/basic-auth/user/passwd"));
  TCountingHandler needAuth, errors, complete;
  c->SetOnNeedAuth(needAuth.Event());
  c->SetOnError(errors.Event());
  c->SetOnRequestComplete(complete.Event());
  EXPECT_FALSE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 401);
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_EQ(needAuth.calls, 1);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(complete.calls, 0);
  EXPECT_TRUE(c->Busy());
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_TIMEOUT) << "the request is left open";
  ASSERT_TRUE(c->StartSync() == false);  // the next Start releases what the cancelled one left
  EXPECT_EQ(needAuth.calls, 2);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_OBJECT_0) << "its handle was closed";
}

TEST_F(RequestTest, CertificateChecksAndTheirOptIns) {
  const auto& nginx = fixtures::StartNginx();
  struct Case {
    int port;
    TInternetFlag optIn;
  };
  const Case cases[] = {{nginx.https_expired_port, ifIgnoreCertDateInvalid},
                        {nginx.https_wrong_name_port, ifIgnoreCertCnInvalid}};
  c->SetRaiseExceptions(false);
  c->SetURL("https://localhost:" + std::to_string(nginx.https_port) + nginx.File(10));
  EXPECT_TRUE(c->StartSync());
  for (const auto& each : cases) {
    c->SetURL("https://localhost:" + std::to_string(each.port) + nginx.File(10));
    EXPECT_FALSE(c->StartSync()) << each.port;
    c->SetInternetFlags(c->InternetFlags() + TInternetFlags{each.optIn});
    EXPECT_TRUE(c->StartSync()) << each.port;
    EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 10));
    c->SetInternetFlags(c->InternetFlags() - TInternetFlags{each.optIn});
  }
}

}  // namespace
}  // namespace orvane_test
