// Texts the program writes: -w expansion and masked credentials.
#include <gtest/gtest.h>

#include "http_text.h"
#include "trace.h"
#include "write_out.h"

namespace {

TEST(OrvaneWriteOut, ExpandsVariablesAndEscapes) {
  TTransferFigures f;
  f.httpCode = 7;
  f.sizeDownload = 1234;
  f.timeTotal = 0.5;
  f.urlEffective = "http://h/x";
  const auto text = [&f](const std::string& format) {
    std::string out;
    for (const TWriteOutPiece& piece : ExpandWriteOut(format, f)) {
      out += (piece.toStderr ? "[err]" : "[out]") + piece.text;
    }
    return out;
  };
  EXPECT_EQ(text("%{http_code} %{size_download} %{time_total} %{url_effective}\\n"),
            "[out]007 1234 0.500000 http://h/x\n");
  EXPECT_EQ(text("100%% %{unknown}|%{http_code"), "[out]100% |%{http_code");
  EXPECT_EQ(text("a%{stderr}b%{stdout}c"), "[out]a[err]b[out]c");

  f.headerBlock =
      "HTTP/1.0 200 OK\nContent-Type: text/html;   \nX-A:  1 \r\nx-a: 2\nX-Q: \"q\"\n\n";
  EXPECT_EQ(text("%{content_type}|%{http_version}|%{num_headers}|%header{X-A}|%header{none}|"),
            "[out]text/html;|1|4|1||");
  EXPECT_EQ(text("%{header_json}"),
            "[out]{\"content-type\":[\"text/html;\"],\n\"x-a\":[\"1\",\"2\"],\n"
            "\"x-q\":[\"\\\"q\\\"\"]\n}");
}

TEST(OrvaneUrlText, RemovesDotSegmentsFromThePathOnly) {
  EXPECT_EQ(WithScheme("example.test/please/../gimme/./x?a=/../b"),
            "http://example.test/gimme/x?a=/../b");
  EXPECT_EQ(WithScheme("http://h/a/b/../../../c/.."), "http://h/");
  EXPECT_EQ(WithScheme("http://h/a/./"), "http://h/a/");
  EXPECT_EQ(WithScheme("http://h?q=/../"), "http://h?q=/../");
}

TEST(OrvaneUrlText, SplitsWhatMessagesAndCookiesName) {
  struct Case {
    std::string url;
    bool secure;
    std::string host;
    int port;
    std::string path;
  };
  const Case cases[] = {
      {"http://h/a?b#c", false, "h", 80, "/a?b"},
      {"https://u:p@h:8443", true, "h", 8443, "/"},
      {"http://[::1]:81/x", false, "[::1]", 81, "/x"},
      {"https://[::1]?q", true, "[::1]", 443, "/?q"},
  };
  for (const Case& c : cases) {
    const TUrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.secure, c.secure) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
  EXPECT_EQ(WithScheme("h:1/x"), "http://h:1/x");
  EXPECT_EQ(WithScheme("https://h/"), "https://h/");
}

TEST(OrvaneMasking, HidesPasswordsAndCredentialHeaders) {
  EXPECT_EQ(MaskUrl("http://u:secret@h:1/p?q=@"), "http://u:***@h:1/p?q=@");
  EXPECT_EQ(MaskUrl("http://u@h/p"), "http://u@h/p");
  EXPECT_EQ(MaskUrl("http://h/p:x@y"), "http://h/p:x@y");
  EXPECT_EQ(MaskHeaderLine("Authorization: Basic dXNlcjpwdw=="), "Authorization: Basic ***");
  EXPECT_EQ(MaskHeaderLine("proxy-authorization: Bearer t"), "proxy-authorization: Bearer ***");
  EXPECT_EQ(MaskHeaderLine("Cookie: session=abc"), "Cookie: ***");
  EXPECT_EQ(MaskHeaderLine("Accept: */*"), "Accept: */*");
}

}  // namespace
