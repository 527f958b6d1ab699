// The URL model: URL and its parts kept in step.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace {

using orvane_test::TCountingHandler;

class OrvaneUrl : public ::testing::Test {
 protected:
  OrvaneUrl() { c.SetOnError(onError.Event()); }
  TOrvane c{nullptr};
  TCountingHandler onError;
};

TEST_F(OrvaneUrl, ExtraInfoGetsItsQuestionMarkByRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"a=1", "?a=1"}, {"?a=1", "?a=1"}, {"#frag", "#frag"}, {"", ""}};
  for (const auto& [written, stored] : cases) {
    c.SetExtraInfo(written);
    EXPECT_EQ(c.ExtraInfo(), stored) << written;
    EXPECT_EQ(c.URL(), std::string("http://localhost/") + stored) << written;
  }
}

struct CompositionCase {
  bool ssl;
  int32_t port;
  const char* url;
};

TEST_F(OrvaneUrl, OnlyPort80IsLeftOutOfTheComposition) {
  const CompositionCase cases[] = {{false, 80, "http://localhost/"},
                                   {true, 80, "https://localhost/"},
                                   {true, 443, "https://localhost:443/"},
                                   {false, 81, "http://localhost:81/"},
                                   {true, 81, "https://localhost:81/"}};
  for (const auto& each : cases) {
    c.SetSSL(each.ssl);
    c.SetPort(each.port);
    EXPECT_EQ(c.URL(), each.url);
  }
  c.SetURLPath("/a b/c");
  EXPECT_EQ(c.URL(), "https://localhost:81/a%20b/c");
}

TEST_F(OrvaneUrl, WritingTheSamePartAgainRecomposes) {
  c.SetURL("http://example.test:80/x");
  EXPECT_EQ(c.URL(), "http://example.test:80/x");  // http keeps the text written
  c.SetPort(80);
  EXPECT_EQ(c.URL(), "http://example.test/x");
  c.SetURL("http://example.test:80/x");
  c.SetHostName("example.test");
  EXPECT_EQ(c.URL(), "http://example.test/x");
}

TEST_F(OrvaneUrl, HttpsBranchComposesWithThePortFromBefore) {
  struct Case {
    int32_t portBefore;
    const char* written;
    const char* url;
    int32_t port;
  };
  const Case cases[] = {
      {80, "https://example.test/p?q", "https://example.test/p?q", 443},
      {81, "https://example.test/p?q", "https://example.test:81/p?q", 443},
      {80, "https://example.test:444/p", "https://example.test/p", 444},
  };
  for (const auto& each : cases) {
    TOrvane fresh(nullptr);
    fresh.SetPort(each.portBefore);
    fresh.SetURL(each.written);
    EXPECT_TRUE(fresh.SSL());
    EXPECT_EQ(fresh.URL(), each.url) << each.written;
    EXPECT_EQ(fresh.Port(), each.port) << each.written;
    EXPECT_EQ(fresh.HostName(), "example.test");
  }
  c.SetURL("https://example.test/p");
  c.SetURLPath("/next");
  EXPECT_EQ(c.URL(), "https://example.test:443/next");
}

TEST_F(OrvaneUrl, HttpAfterHttpsTurnsSslOffAndKeepsTheText) {
  c.SetURL("https://example.test/");
  c.SetURL("http://Example.test/a%20b?x=1#f");
  EXPECT_FALSE(c.SSL());
  EXPECT_EQ(c.URL(), "http://Example.test/a%20b?x=1#f");
  EXPECT_EQ(c.Port(), 80);
  EXPECT_EQ(c.URLPath(), "/a b");  // escapes decoded in the parts
  EXPECT_EQ(c.ExtraInfo(), "?x=1#f");
}

TEST_F(OrvaneUrl, CredentialsComeFromTheUrlAndStayWhenTheNextHasNone) {
  c.SetURL("http://alice:s3cret@example.test/");
  EXPECT_EQ(c.UserName(), "alice");
  EXPECT_EQ(c.Password(), "s3cret");
  c.SetURL("http://other.test/");
  EXPECT_EQ(c.UserName(), "alice");
  EXPECT_EQ(c.Password(), "s3cret");
}

TEST_F(OrvaneUrl, UnsupportedSchemeIsRefusedAndOnlyUrlRestored) {
  c.SetURL("http://before.test/old");
  c.SetPort(8080);
  try {
    c.SetURL("ftp://files.test/pub/x?y");
    FAIL() << "nothing raised";
  } catch (const EInetError&) {
    FAIL() << "a library error, not the plain exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid protocol");
  }
  EXPECT_EQ(c.URL(), "http://before.test:8080/old");
  EXPECT_EQ(c.HostName(), "files.test");
  EXPECT_EQ(c.URLPath(), "/pub/x");
  EXPECT_EQ(c.ExtraInfo(), "?y");
  EXPECT_EQ(c.Port(), 8080);
  EXPECT_EQ(c.LastError(), 0u);
  EXPECT_EQ(onError.calls, 0);
}

TEST_F(OrvaneUrl, FailedHostNameIsRestoredAndRaisesEvenWithRaiseExceptionsOff) {
  c.SetRaiseExceptions(false);
  c.SetHostName("example.test");
  const std::string url = c.URL();
  EXPECT_THROW(c.SetHostName(""), EInetError);
  EXPECT_EQ(c.HostName(), "example.test");
  EXPECT_EQ(c.URL(), url);
  EXPECT_NE(c.LastError(), 0u);
  EXPECT_EQ(onError.calls, 1);
  c.SetURLPath("/ok");  // a successful write clears the error
  EXPECT_EQ(c.LastError(), 0u);
}

TEST_F(OrvaneUrl, OverlongPartsAreRefusedByTheCheck) {
  c.SetURL("http://example.test/start");
  const std::string longHost(300, 'h');
  EXPECT_THROW(c.SetURL("http://" + longHost + "/"), EInetError);
  EXPECT_EQ(c.LastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(c.URL(), "http://example.test/start");
  EXPECT_EQ(c.HostName(), "example.test");
  EXPECT_EQ(c.URLPath(), "/start");

  EXPECT_THROW(c.SetURLPath("/" + std::string(2100, 'p')), EInetError);
  EXPECT_EQ(c.LastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(c.URLPath(), "/start");
  EXPECT_EQ(c.URL(), "http://example.test/start");
  EXPECT_EQ(onError.calls, 2);
}

// A zero byte would cut the part where the library reads it; a line break in a user name or
// password would reach a header line; port 0 would go to the scheme's default port.
TEST_F(OrvaneUrl, UrlsThatWouldChangeTheRequestAreBadUrls) {
  using namespace std::string_literals;
  c.SetURL("http://kept:pw@example.test:81/kept?k=1");
  const std::string urls[] = {
      "http://u%0D%0AX-Injected:%201@example.test/",
      "http://u:p%0A@example.test/",
      "http://u%00x@example.test/",
      "http://example.test/a%00b",
      "http://example.test/a?q=%00",
      "http://example.test:0/",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_THROW(c.SetURL(url), EInetError);
    EXPECT_EQ(c.LastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(c.URL(), "http://kept:pw@example.test:81/kept?k=1");
    EXPECT_EQ(c.UserName(), "kept");
    EXPECT_EQ(c.Password(), "pw");
    EXPECT_EQ(c.HostName(), "example.test");
    EXPECT_EQ(c.URLPath(), "/kept");
    EXPECT_EQ(c.Port(), 81);
  }
  const std::function<void()> setters[] = {
      [&] { c.SetHostName("example.test\0.evil.test"s); },
      [&] { c.SetURLPath("/a\0b"s); },
      [&] { c.SetExtraInfo("?a\0b"s); },
  };
  for (const auto& set : setters) {
    EXPECT_THROW(set(), EInetError);
    EXPECT_EQ(c.LastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(c.URL(), "http://kept:pw@example.test:81/kept?k=1");
    EXPECT_EQ(c.HostName(), "example.test");
    EXPECT_EQ(c.URLPath(), "/kept");
    EXPECT_EQ(c.ExtraInfo(), "?k=1");
  }
  EXPECT_EQ(onError.calls, 9);
}

// Found by fuzzing: "//host/x" as a path composed a URL with another host than HostName.
TEST_F(OrvaneUrl, PathWithTwoLeadingSlashesStaysAPath) {
  c.SetHostName("example.test");
  c.SetURLPath("//other.test/x");
  EXPECT_EQ(c.URL(), "http://example.test//other.test/x");
  c.SetURL("https://example.test//other.test/y?q");
  c.SetHostName("example.test");
  EXPECT_EQ(c.URL(), "https://example.test:443//other.test/y?q");
  EXPECT_EQ(c.URLPath(), "//other.test/y");
}

// Found by fuzzing: parts hold their text decoded, so a '%' in one came back bare in the composed
// URL, which then no longer split ("/a%25b" became "/a%b"); a decoded control byte made the
// composition fail, so an https URL holding "%09" could not be set, nor a form file read that
// held one; a literal "%00" (from "%2500") came back as an escape of a zero byte.
TEST_F(OrvaneUrl, ComposedUrlSplitsAgainIntoTheSameParts) {
  struct Case {
    const char* path;
    const char* extra;
    const char* url;
  };
  const Case cases[] = {
      {"/100%", "", "http://example.test/100%25"},
      {"/a%b", "?q=50%", "http://example.test/a%25b?q=50%25"},
      {"/a%zz%4", "#%", "http://example.test/a%25zz%254#%25"},
      {"/a%20b", "?x=%41", "http://example.test/a%20b?x=%41"},  // escapes stand as they are
      {"/a\tb\x7f", "?\x01", "http://example.test/a%09b%7F?%01"},
      {"/a%00%1f", "?%7F", "http://example.test/a%2500%251f?%257F"},  // would decode to controls
  };
  c.SetHostName("example.test");
  for (const Case& test : cases) {
    c.SetURLPath(test.path);
    c.SetExtraInfo(test.extra);
    EXPECT_EQ(c.URL(), test.url);
    TOrvane again(nullptr);
    again.SetURL(c.URL());
    EXPECT_EQ(again.URL(), c.URL());
  }
  c.SetURL("https://example.test/a%25b?c=%25");
  EXPECT_EQ(c.URLPath(), "/a%b");
  EXPECT_EQ(c.ExtraInfo(), "?c=%");
  EXPECT_EQ(c.URL(), "https://example.test/a%25b?c=%25");
  TOrvane fresh(nullptr);
  fresh.SetURL("https://example.test/a%09b");  // composed again from the decoded parts
  EXPECT_EQ(fresh.URLPath(), "/a\tb");
  EXPECT_EQ(fresh.URL(), "https://example.test/a%09b");
}

TEST_F(OrvaneUrl, FailedPortKeepsTheNewValue) {
  c.SetHostName("example.test");
  const std::string url = c.URL();
  EXPECT_THROW(c.SetPort(-1), EInetError);
  EXPECT_EQ(c.Port(), -1);
  EXPECT_EQ(c.URL(), url);
}

}  // namespace
