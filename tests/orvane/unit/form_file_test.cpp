// Form files: the published state written and read back, defaults and secrets left out.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

class TTestForm : public TForm {
 public:
  using TForm::TForm;
  void Done(TObject*) { ++done; }
  void Failed(TObject*) { ++failed; }
  int done = 0;
  int failed = 0;
};

[[maybe_unused]] const bool Registered = [] {
  RegisterClass<TTestForm>("TTestForm");
  RegisterFormMethods<TTestForm>(
      TMethods<TTestForm>().Method("Done", &TTestForm::Done).Method("Failed", &TTestForm::Failed));
  return true;
}();

TOrvane* ConfiguredComponent(TTestForm& form) {
  auto* c = new TOrvane(&form);
  c->SetName("Orvane1");
  c->SetConnectTimeout(1234);
  c->SetReceiveTimeout(2345);
  c->SetSendTimeout(3456);
  c->SetRaiseExceptions(false);
  c->SetUserAgent("Agent/1.0");
  c->SetProxy("127.0.0.1:3128");
  c->SetURL("https://user:secret@example.test:8443/p?q=1");
  c->SetExtraInfo("a=1");
  c->SetUserName("someone");
  c->SetProxyUserName("proxy\x01user\ttab");
  c->SetProxyPassword("proxysecret");
  c->SetDefaultUi(false);
  TStringList headers;
  headers.Add("X-One: 1");
  headers.Add("X-Quote: it's");
  c->SetRequestHeaders(&headers);
  TStringList types;
  types.Add("text/html");
  c->SetAcceptTypes(&types);
  c->SetMethod("POST");
  c->SetAuthRetries(-2);
  c->SetInternetFlags({ifNoAuth, ifNoCookies, ifPragmaNoCache});
  c->SetClientCertificate("/etc/orvane/client.pem");
  c->SetClientKey("/etc/orvane/client.key");
  c->SetClientKeyPassword("keysecret");
  c->SetOnRequestComplete(TNotifyEvent(&form, &TTestForm::Done));
  c->SetOnError(TNotifyEvent(&form, &TTestForm::Failed));
  c->SetOnDataAvailable(TNotifyEvent([](TObject*) {}));  // not a method of the form
  c->SetHostName("example.test");
  return c;
}

TEST(OrvaneFormFile, RoundTripKeepsThePublishedStateWithoutSecrets) {
  TTestForm form(nullptr);
  TOrvane* written = ConfiguredComponent(form);
  const std::string text = WriteComponentRes(&form);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("Password ="), std::string::npos) << text;
  EXPECT_EQ(text.find("OnDataAvailable"), std::string::npos) << text;

  TTestForm loaded(nullptr);
  ReadComponentRes(text, &loaded);
  ASSERT_EQ(loaded.ComponentCount(), 1);
  auto* read = dynamic_cast<TOrvane*>(loaded.Components(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Name(), "Orvane1");
  EXPECT_EQ(read->ConnectTimeout(), written->ConnectTimeout());
  EXPECT_EQ(read->ReceiveTimeout(), 2345);
  EXPECT_EQ(read->SendTimeout(), 3456);
  EXPECT_LT(text.find("ConnectTimeout"), text.find("ReceiveTimeout = 2345"));
  EXPECT_LT(text.find("ReceiveTimeout"), text.find("SendTimeout = 3456"));
  EXPECT_LT(text.find("SendTimeout"), text.find("RaiseExceptions"));
  EXPECT_EQ(read->RaiseExceptions(), written->RaiseExceptions());
  EXPECT_EQ(read->UserAgent(), written->UserAgent());
  EXPECT_EQ(read->Proxy(), written->Proxy());
  EXPECT_EQ(read->SSL(), written->SSL());
  EXPECT_EQ(read->URL(), written->URL());
  EXPECT_EQ(read->URLPath(), written->URLPath());
  EXPECT_EQ(read->ExtraInfo(), written->ExtraInfo());
  EXPECT_EQ(read->Port(), written->Port());
  EXPECT_EQ(read->UserName(), written->UserName());
  EXPECT_EQ(read->ProxyUserName(), written->ProxyUserName());
  EXPECT_EQ(read->HostName(), written->HostName());
  EXPECT_EQ(read->DefaultUi(), written->DefaultUi());
  EXPECT_EQ(read->RequestHeaders()->Text(), written->RequestHeaders()->Text());
  EXPECT_EQ(read->AcceptTypes()->Text(), written->AcceptTypes()->Text());
  EXPECT_EQ(read->Method(), written->Method());
  EXPECT_EQ(read->AuthRetries(), written->AuthRetries());
  EXPECT_EQ(read->InternetFlags(), written->InternetFlags());
  EXPECT_EQ(read->ClientCertificate(), written->ClientCertificate());
  EXPECT_EQ(read->ClientKey(), written->ClientKey());
  EXPECT_LT(text.find("InternetFlags"), text.find("ClientCertificate"));
  EXPECT_EQ(read->ClientKeyPassword(), "");
  EXPECT_EQ(read->Password(), "");
  EXPECT_EQ(read->ProxyPassword(), "");
  EXPECT_EQ(read->OnRequestComplete(), TNotifyEvent(&loaded, &TTestForm::Done));
  EXPECT_EQ(read->OnError(), TNotifyEvent(&loaded, &TTestForm::Failed));
  EXPECT_FALSE(read->OnDataAvailable().Assigned());
  read->OnRequestComplete()(read);
  EXPECT_EQ(loaded.done, 1);
}

TEST(OrvaneFormFile, UrlIsWrittenWithoutItsPassword) {
  TTestForm form(nullptr);
  auto* c = new TOrvane(&form);
  c->SetName("Orvane1");
  c->SetURL("http://user:secret@example.test:81/path?q=1");
  const std::string text = WriteComponentRes(&form);
  EXPECT_NE(text.find("URL = 'http://user@example.test:81/path?q=1'"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// Text is the last response when read (which may echo a credential) and the next request's body
// when read back from a file.
TEST(OrvaneFormFile, ProxyIsWrittenWithoutItsPasswordAndTextNotAtAll) {
  const std::pair<const char*, const char*> proxies[] = {
      {"http://puser:psecret@proxy.test:3128", "Proxy = 'http://puser@proxy.test:3128'"},
      {"puser:psecret@proxy.test:3128", "Proxy = 'puser@proxy.test:3128'"},
      {"proxy.test:3128", "Proxy = 'proxy.test:3128'"},
  };
  for (const auto& [proxy, written] : proxies) {
    TTestForm form(nullptr);
    auto* c = new TOrvane(&form);
    c->SetName("Orvane1");
    c->SetProxy(proxy);
    c->SetText("a body of 22 bytes....");
    const std::string text = WriteComponentRes(&form);
    EXPECT_NE(text.find(written), std::string::npos) << text;
    EXPECT_EQ(text.find("psecret"), std::string::npos) << text;
    EXPECT_EQ(text.find("Text"), std::string::npos) << text;
    EXPECT_EQ(text.find("body"), std::string::npos) << text;
  }
}

TEST(OrvaneFormFile, DeclaredDefaultsAreLeftOutAndTheRestWritten) {
  TTestForm form(nullptr);
  (new TOrvane(&form))->SetName("Plain");
  const std::string text = WriteComponentRes(&form);
  for (const char* absent :
       {"RaiseExceptions", "SSL =", "Port", "DefaultUi", "URL", "Proxy", "Text", "RequestHeaders",
        "OnError", "ReceiveTimeout", "SendTimeout"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in\n" << text;
  }
  for (const char* present :
       {"ConnectTimeout = 30000", "UserAgent = 'Brackwell WinInet Component'",
        "HostName = 'localhost'", "Method = 'GET'", "AuthRetries = 3",
        "InternetFlags = [ifIgnoreRedirectToHttp, ifIgnoreRedirectToHttps, ifKeepConnection, "
        "ifNoUi, ifReload]"}) {
    EXPECT_NE(text.find(present), std::string::npos) << present << " not in\n" << text;
  }
}

TEST(OrvaneFormFile, SecretsInAFileAreStillRead) {
  TTestForm form(nullptr);
  ReadComponentRes(
      "object Form: TTestForm\n"
      "  object Orvane1: TOrvane\n"
      "    Password = 'pw'\n"
      "    ProxyPassword = 'ppw'\n"
      "    Text = 'abc'\n"
      "  end\n"
      "end\n",
      &form);
  auto* c = dynamic_cast<TOrvane*>(form.Components(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Password(), "pw");
  EXPECT_EQ(c->ProxyPassword(), "ppw");
  EXPECT_EQ(c->RequestBody()->Size(), 3);
}

}  // namespace
