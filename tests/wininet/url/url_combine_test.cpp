/*
 * Checks how InternetCombineUrlA resolves a relative reference against a base URL under different
 * encoding flags. Combine turns both outcomes into a string, the URL or the error code, so the
 * tables of valid and invalid input share one struct and one comparison. The remaining tests call
 * the API directly, because they look at the length argument and at missing arguments.
 */
#include <gtest/gtest.h>
#include <wininet.h>

#include <string>
#include <vector>

namespace {

// The combined URL, or "error <code>" when the call fails.
std::string Combine(const char* base, const char* relative, DWORD flags) {
  std::vector<char> buffer(2055, '\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!InternetCombineUrlA(base, relative, buffer.data(), &length, flags))
    return "error " + std::to_string(GetLastError());
  const std::string combined(buffer.data());
  // On success the length is that of the text without its zero, which is checked for every case
  // that combines.
  EXPECT_EQ(length, combined.size());
  return combined;
}

struct CombineCase {
  const char* base;
  const char* relative;
  DWORD flags;
  const char* expected;
};

// For "../d/./e" against /a/b/c, the last segment c is dropped, ".." removes b and "." vanishes,
// which gives /a/d/e; surplus ".." segments stop at the root. "?r" keeps the path, and "#new"
// keeps the query too. Ports stay as written, even the default ones. With flags 0, "<" becomes %3C
// but %41 is not escaped again, while ICU_ENCODE_SPACES_ONLY leaves even the malformed %zz alone.
const CombineCase kCombineCases[] = {
    // The component's own compositions.
    {"http://host:81", "/path?x=1", ICU_ENCODE_SPACES_ONLY, "http://host:81/path?x=1"},
    {"https://host", "/p#frag", ICU_ENCODE_SPACES_ONLY, "https://host/p#frag"},
    {"http://h", "", ICU_ENCODE_SPACES_ONLY, "http://h/"},
    {"https://host:443", "/p", ICU_ENCODE_SPACES_ONLY, "https://host:443/p"},
    {"http://h:80", "/", ICU_ENCODE_SPACES_ONLY, "http://h:80/"},
    // Relative resolution.
    {"http://h/a/b/c", "../d/./e", 0, "http://h/a/d/e"},
    {"http://h/a/b/c", "./x", 0, "http://h/a/b/x"},
    {"http://h/a/b/c", "x", 0, "http://h/a/b/x"},
    {"http://h/a/b/c", "../../../../x", 0, "http://h/x"},
    {"http://h/a/b/c?q", "?r", 0, "http://h/a/b/c?r"},
    {"http://h/a/b#old", "?q", 0, "http://h/a/b?q"},
    {"http://h/a/b?q#old", "#new", 0, "http://h/a/b?q#new"},
    {"http://h/a", "//other.test/p", 0, "http://other.test/p"},
    {"http://h/a", "https://other.test:8443/z", 0, "https://other.test:8443/z"},
    {"http://u:p@h:81/a", "b", 0, "http://u:p@h:81/b"},
    // Spaces only: spaces become %20, every other byte stays as written.
    {"http://h", "/a b?c d#e f", ICU_ENCODE_SPACES_ONLY, "http://h/a%20b?c%20d#e%20f"},
    {"http://h/a b/", "c", ICU_ENCODE_SPACES_ONLY, "http://h/a%20b/c"},
    {"http://h", "/x%41%zz%20<>\"{}|^`\xc3\xa9?q=%2F&r=\xff", ICU_ENCODE_SPACES_ONLY,
     "http://h/x%41%zz%20<>\"{}|^`\xc3\xa9?q=%2F&r=\xff"},
    {"http://h/\xc3\xa9/", "../%7e x", ICU_ENCODE_SPACES_ONLY, "http://h/%7e%20x"},
    // By default unsafe bytes are escaped and existing escapes kept.
    {"http://h", "/a b<\xc3\xa9>%41", 0, "http://h/a%20b%3C%C3%A9%3E%41"},
    {"http://h", "/a b", ICU_NO_ENCODE, "http://h/a b"},
};

TEST(WininetCombineUrl, ResolvesAgainstTheBase) {
  for (const CombineCase& c : kCombineCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
    EXPECT_EQ(Combine(c.base, c.relative, c.flags), c.expected);
  }
}

const CombineCase kInvalidCases[] = {
    {"http://", "/x", ICU_ENCODE_SPACES_ONLY, "error 12005"},
    {"http://h:99999", "/x", ICU_ENCODE_SPACES_ONLY, "error 12005"},
    {"http://h:8x", "/x", ICU_ENCODE_SPACES_ONLY, "error 12005"},
    {"http://h", "http:///x", ICU_ENCODE_SPACES_ONLY, "error 12005"},
    {"http://h", "/a\nb", ICU_ENCODE_SPACES_ONLY, "error 12005"},
    {"no scheme here", "/x", ICU_ENCODE_SPACES_ONLY, "error 12006"},
};

TEST(WininetCombineUrl, InvalidBaseOrResultFails) {
  for (const CombineCase& c : kInvalidCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
    EXPECT_EQ(Combine(c.base, c.relative, c.flags), c.expected);
  }
}

TEST(WininetCombineUrl, TooSmallBufferReportsTheSizeNeeded) {
  const std::string expected = "http://host:81/path?x=1";
  std::vector<char> buffer(expected.size() + 1, 'x');
  // The buffer really holds 24 bytes but only 23 are claimed, one short because of the zero. The
  // failed call sets length to 24, which the second call passes on and fits exactly.
  DWORD length = static_cast<DWORD>(expected.size());
  SetLastError(0);
  EXPECT_FALSE(InternetCombineUrlA("http://host:81", "/path?x=1", buffer.data(), &length,
                                   ICU_ENCODE_SPACES_ONLY));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, expected.size() + 1);

  ASSERT_TRUE(InternetCombineUrlA("http://host:81", "/path?x=1", buffer.data(), &length,
                                  ICU_ENCODE_SPACES_ONLY));
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST(WininetCombineUrl, NullBufferAsksForTheSize) {
  DWORD length = 0;
  EXPECT_FALSE(InternetCombineUrlA("http://h", "/p", nullptr, &length, 0));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // sizeof counts the zero as well: 10 characters and 1 make 11.
  EXPECT_EQ(length, sizeof("http://h/p"));
}

TEST(WininetCombineUrl, MissingArgumentsAreInvalidParameters) {
  char buffer[64];
  DWORD length = sizeof(buffer);
  EXPECT_FALSE(InternetCombineUrlA(nullptr, "/p", buffer, &length, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(InternetCombineUrlA("http://h", nullptr, buffer, &length, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(InternetCombineUrlA("http://h", "/p", buffer, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
