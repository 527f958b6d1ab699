// Texts the program writes: -w expansion and masked credentials.
#include <gtest/gtest.h>

#include "ascii_trace.h"
#include "http_text.h"
#include "remote_name.h"
#include "trace.h"
#include "url_encoded_data.h"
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

TEST(OrvaneWriteOut, WritesJsonAndFindsUnknownVariables) {
  TTransferFigures f;
  f.httpCode = 404;
  f.urlEffective = "http://h/\"x\"";
  const std::vector<TWriteOutPiece> json = ExpandWriteOut("%{json}", f);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0].text,
            "{\"content_type\":null,\"errormsg\":null,\"exitcode\":0,\"http_code\":404,"
            "\"http_version\":\"0\",\"method\":null,\"num_connects\":0,\"num_headers\":0,"
            "\"num_redirects\":0,\"redirect_url\":null,\"referer\":null,\"remote_ip\":null,"
            "\"remote_port\":0,\"response_code\":404,\"scheme\":null,\"size_download\":0,"
            "\"time_total\":0.000000,\"url_effective\":\"http://h/\\\"x\\\"\"}");
  EXPECT_EQ(UnknownWriteOutVariables("%{a}%%{b}\\n%{c}%{http_code}%{json}%{stderr}%header{x}%{d"),
            (std::vector<std::string>{"a", "c"}));
}

TEST(OrvaneRemoteName, TakesTheDispositionFileName) {
  EXPECT_EQ(DispositionFileName("attachment; filename=\"a b.txt\""), "a b.txt");
  EXPECT_EQ(DispositionFileName("attachment;FILENAME=x.bin; size=3"), "x.bin");
  EXPECT_EQ(DispositionFileName("attachment; filename=\"../etc/passwd\""), "passwd");
  EXPECT_EQ(DispositionFileName("attachment; filename=C:\\temp\\v.txt"), "v.txt");
  EXPECT_FALSE(DispositionFileName("attachment; myfilename=x"));
  EXPECT_FALSE(DispositionFileName("attachment; filename=\"dir/\""));
  EXPECT_FALSE(DispositionFileName("inline"));
}

TEST(OrvaneAsciiTrace, WritesBlocksAsCurlsTrace) {
  EXPECT_EQ(AsciiTraceBlock("=> Send header", "GET / HTTP/1.1\r\nHost: h\r\n\r\n"),
            "=> Send header, 27 bytes (0x1b)\n0000: GET / HTTP/1.1\n0010: Host: h\n0019: \n");
  const std::string long_line(70, 'x');
  EXPECT_EQ(AsciiTraceBlock("<= Recv data", long_line + "\t\x80"),
            "<= Recv data, 72 bytes (0x48)\n0000: " + std::string(64, 'x') + "\n0040: xxxxxx..\n");
  EXPECT_EQ(AsciiTraceBlock("<= Recv data", ""), "<= Recv data, 0 bytes (0x0)\n");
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

TEST(OrvaneUrlEncodedData, EncodesAsCurlAndJoinsTheQuery) {
  EXPECT_EQ(FormEncoded("a b&\xc3\xa4~*-._!"), "a+b%26%C3%A4~%2A-._%21");
  const auto file = [](const std::string& path) { return "<" + path + " x>"; };
  EXPECT_EQ(UrlEncodedPiece("n=a b", file), "n=a+b");
  EXPECT_EQ(UrlEncodedPiece("=a=b", file), "a%3Db");
  EXPECT_EQ(UrlEncodedPiece("a&b", file), "a%26b");
  EXPECT_EQ(UrlEncodedPiece("n@f", file), "n=%3Cf+x%3E");
  EXPECT_EQ(UrlEncodedPiece("@f", file), "%3Cf+x%3E");
  EXPECT_EQ(WithQuery("http://h/p", "a=%3D"), "http://h/p?a=%3d");
  EXPECT_EQ(WithQuery("http://h/p?x=%3D#f", "b=1"), "http://h/p?x=%3D&b=1");
  EXPECT_EQ(WithQuery("http://h/p", ""), "http://h/p");
}

}  // namespace
