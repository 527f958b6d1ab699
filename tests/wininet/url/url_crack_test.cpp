#include <gtest/gtest.h>
#include <wininet.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// A record with a 256-byte buffer for every text part.
struct CrackBuffers {
  CrackBuffers() {
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme.data();
    parts.dwSchemeLength = scheme.size();
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = host.size();
    parts.lpszUserName = user.data();
    parts.dwUserNameLength = user.size();
    parts.lpszPassword = password.data();
    parts.dwPasswordLength = password.size();
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = path.size();
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = extra.size();
  }
  std::array<char, 256> scheme{}, host{}, user{}, password{}, path{}, extra{};
  URL_COMPONENTSA parts{};
};

struct CrackCase {
  const char* url;
  DWORD flags;
  INTERNET_SCHEME scheme;
  INTERNET_PORT port;
  const char* host;
  const char* user;
  const char* password;
  const char* path;
  const char* extra;
};

const CrackCase kCrackCases[] = {
    {"http://h", 0, INTERNET_SCHEME_HTTP, 80, "h", "", "", "/", ""},
    {"https://host/", ICU_ESCAPE, INTERNET_SCHEME_HTTPS, 443, "host", "", "", "/", ""},
    {"https://host:8443/a/b?x=1#f", ICU_ESCAPE, INTERNET_SCHEME_HTTPS, 8443, "host", "", "", "/a/b",
     "?x=1#f"},
    {"HTTP://Host:81/p", 0, INTERNET_SCHEME_HTTP, 81, "Host", "", "", "/p", ""},
    {"http://h/#frag", 0, INTERNET_SCHEME_HTTP, 80, "h", "", "", "/", "#frag"},
    {"http://h/a/../b", 0, INTERNET_SCHEME_HTTP, 80, "h", "", "", "/a/../b", ""},
    {"ftp://u:p@files.test/pub/f.txt", 0, INTERNET_SCHEME_FTP, 21, "files.test", "u", "p",
     "/pub/f.txt", ""},
    {"gopher://g.test/1", 0, INTERNET_SCHEME_GOPHER, 70, "g.test", "", "", "/1", ""},
    {"file:///etc/hosts", 0, INTERNET_SCHEME_FILE, 0, "", "", "", "/etc/hosts", ""},
    {"x-custom+v1://h:9/p", 0, INTERNET_SCHEME_UNKNOWN, 9, "h", "", "", "/p", ""},
    {"http://[::1]:8080/p", 0, INTERNET_SCHEME_HTTP, 8080, "[::1]", "", "", "/p", ""},
    {"http://h:65535/", 0, INTERNET_SCHEME_HTTP, 65535, "h", "", "", "/", ""},
    // Escapes are decoded with ICU_ESCAPE only; an invalid escape stays as written.
    {"http://us%40er:p%3Aw@h/a%20b%zz?q=%41#%42", ICU_ESCAPE, INTERNET_SCHEME_HTTP, 80, "h",
     "us@er", "p:w", "/a b%zz", "?q=A#B"},
    {"http://us%40er:p%3Aw@h/a%20b?q=%41", 0, INTERNET_SCHEME_HTTP, 80, "h", "us%40er", "p%3Aw",
     "/a%20b", "?q=%41"},
    {"https://user:secret@host:444/path?x=1", ICU_ESCAPE, INTERNET_SCHEME_HTTPS, 444, "host",
     "user", "secret", "/path", "?x=1"},
};

TEST(WininetCrackUrl, SplitsEveryPart) {
  for (const CrackCase& c : kCrackCases) {
    SCOPED_TRACE(c.url);
    CrackBuffers b;
    ASSERT_TRUE(InternetCrackUrlA(c.url, 0, c.flags, &b.parts)) << GetLastError();
    EXPECT_EQ(b.parts.nScheme, c.scheme);
    EXPECT_EQ(b.parts.nPort, c.port);
    EXPECT_STREQ(b.host.data(), c.host);
    EXPECT_STREQ(b.user.data(), c.user);
    EXPECT_STREQ(b.password.data(), c.password);
    EXPECT_STREQ(b.path.data(), c.path);
    EXPECT_STREQ(b.extra.data(), c.extra);
    EXPECT_EQ(b.parts.dwHostNameLength, std::strlen(c.host));
    EXPECT_EQ(b.parts.dwUrlPathLength, std::strlen(c.path));
    EXPECT_EQ(b.parts.dwExtraInfoLength, std::strlen(c.extra));
    EXPECT_EQ(b.parts.dwUserNameLength, std::strlen(c.user));
    EXPECT_EQ(b.parts.dwPasswordLength, std::strlen(c.password));
  }
}

TEST(WininetCrackUrl, SchemeTextIsCopiedWhenAsked) {
  CrackBuffers b;
  ASSERT_TRUE(InternetCrackUrlA("https://h/", 0, 0, &b.parts));
  EXPECT_STREQ(b.scheme.data(), "https");
  EXPECT_EQ(b.parts.dwSchemeLength, 5u);
}

TEST(WininetCrackUrl, ExplicitLengthEndsTheText) {
  CrackBuffers b;
  ASSERT_TRUE(InternetCrackUrlA("http://h/abcdef", 10, 0, &b.parts));
  EXPECT_STREQ(b.path.data(), "/a");
}

TEST(WininetCrackUrl, NullBufferWithLengthPointsIntoTheText) {
  const char* url = "http://us%40er:pw@host:81/a%20b?q=1#f";
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = 1;
  parts.dwPasswordLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  ASSERT_TRUE(InternetCrackUrlA(url, 0, ICU_ESCAPE, &parts));
  const auto as_written = [](const char* text, DWORD length) { return std::string(text, length); };
  EXPECT_EQ(parts.lpszScheme, url);
  EXPECT_EQ(as_written(parts.lpszScheme, parts.dwSchemeLength), "http");
  EXPECT_EQ(parts.lpszUserName, url + 7);
  EXPECT_EQ(as_written(parts.lpszUserName, parts.dwUserNameLength), "us%40er");
  EXPECT_EQ(as_written(parts.lpszPassword, parts.dwPasswordLength), "pw");
  EXPECT_EQ(as_written(parts.lpszHostName, parts.dwHostNameLength), "host");
  EXPECT_EQ(as_written(parts.lpszUrlPath, parts.dwUrlPathLength), "/a%20b");
  EXPECT_EQ(as_written(parts.lpszExtraInfo, parts.dwExtraInfoLength), "?q=1#f");
  EXPECT_EQ(parts.nPort, 81);
}

TEST(WininetCrackUrl, PartsNotAskedForStayUntouched) {
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  ASSERT_TRUE(InternetCrackUrlA("https://u:p@h/x?y", 0, ICU_ESCAPE, &parts));
  EXPECT_EQ(parts.lpszHostName, nullptr);
  EXPECT_EQ(parts.dwHostNameLength, 0u);
  EXPECT_EQ(parts.lpszExtraInfo, nullptr);
  EXPECT_EQ(parts.nScheme, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(parts.nPort, 443);
}

TEST(WininetCrackUrl, PartThatDoesNotFitWithItsZeroFails) {
  // "host" needs 5 bytes with its zero.
  for (const DWORD size : {0u, 1u, 4u}) {
    CrackBuffers b;
    b.parts.dwHostNameLength = size;
    SetLastError(0);
    EXPECT_FALSE(InternetCrackUrlA("http://host/", 0, 0, &b.parts)) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  }
  CrackBuffers exact;
  exact.parts.dwHostNameLength = 5;
  ASSERT_TRUE(InternetCrackUrlA("http://host/", 0, 0, &exact.parts));
  EXPECT_STREQ(exact.host.data(), "host");
  EXPECT_EQ(exact.parts.dwHostNameLength, 4u);
}

TEST(WininetCrackUrl, DecodedCopyIsMeasuredAfterDecoding) {
  // "/%41%42" decodes to "/AB": 4 bytes with the zero fit although the text is longer.
  CrackBuffers b;
  b.parts.dwUrlPathLength = 4;
  ASSERT_TRUE(InternetCrackUrlA("http://h/%41%42", 0, ICU_ESCAPE, &b.parts));
  EXPECT_STREQ(b.path.data(), "/AB");
}

struct MalformedCase {
  const char* url;
  DWORD error;
};

const MalformedCase kMalformedCases[] = {
    {"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"just some words", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"www.example.test/path:x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"://h/", ERROR_INTERNET_INVALID_URL},
    {"1http://h/", ERROR_INTERNET_INVALID_URL},
    {"http://", ERROR_INTERNET_INVALID_URL},
    {"http:///path", ERROR_INTERNET_INVALID_URL},
    {"https://:443/", ERROR_INTERNET_INVALID_URL},
    {"http://h:65536/", ERROR_INTERNET_INVALID_URL},
    // Port 0 would make a request go to the scheme's default port.
    {"http://h:0/", ERROR_INTERNET_INVALID_URL},
    {"https://h:000/p", ERROR_INTERNET_INVALID_URL},
    {"http://h:99999999999/", ERROR_INTERNET_INVALID_URL},
    {"http://h:8x/", ERROR_INTERNET_INVALID_URL},
    {"http://h/a b", ERROR_INTERNET_INVALID_URL},
    {"http://h/a\x01", ERROR_INTERNET_INVALID_URL},
    {"http://h\n/", ERROR_INTERNET_INVALID_URL},
};

TEST(WininetCrackUrl, MalformedUrlsFailWithTheirCode) {
  for (const MalformedCase& c : kMalformedCases) {
    SCOPED_TRACE(c.url);
    CrackBuffers b;
    SetLastError(0);
    EXPECT_FALSE(InternetCrackUrlA(c.url, 0, ICU_ESCAPE, &b.parts));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(WininetCrackUrl, ZeroByteInsideTheGivenLengthIsMalformed) {
  const char url[] = "http://h/a\0b";
  CrackBuffers b;
  EXPECT_FALSE(InternetCrackUrlA(url, sizeof(url) - 1, 0, &b.parts));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
}

TEST(WininetCrackUrl, WrongRecordSizeOrMissingArgumentsAreInvalidParameters) {
  CrackBuffers b;
  for (const DWORD size : {0u, 60u - 4u, static_cast<DWORD>(sizeof(URL_COMPONENTSA) + 4)}) {
    b.parts.dwStructSize = size;
    SetLastError(0);
    EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &b.parts)) << size;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CrackBuffers fresh;
  EXPECT_FALSE(InternetCrackUrlA(nullptr, 0, 0, &fresh.parts));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
