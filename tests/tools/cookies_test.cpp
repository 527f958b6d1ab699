// Cookies in (-b text or file) and out (-c jar).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cookies.h"

namespace {

constexpr std::time_t kNow = 1'800'000'000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OrvaneCookies, SendsOnlyTheFileCookiesThatMatchTheTarget) {
  const std::string file = testing::TempDir() + "orvane_cookies.txt";
  std::ofstream(file) << "# comment\n"
                      << ".example.test\tTRUE\t/\tFALSE\t0\tall\t1\n"
                      << "example.test\tFALSE\t/app\tFALSE\t0\tapp\t2\n"
                      << "example.test\tFALSE\t/\tTRUE\t0\tsecure\t3\n"
                      << "example.test\tFALSE\t/\tFALSE\t100\texpired\t4\n"
                      << "#HttpOnly_other.test\tFALSE\t/\tFALSE\t0\tother\t5\n";
  TCookieStore store;
  store.Load(file);
  store.Load("given=0;as=is");
  store.Load("more=1");
  // curl's order: longer paths first, then the -b texts joined with ';'.
  struct Case {
    TCookieTarget target;
    std::string header;
  };
  const Case cases[] = {
      {{false, "example.test", "/"}, "Cookie: all=1; given=0;as=is;more=1"},
      {{false, "www.example.test", "/app/x"}, "Cookie: all=1; given=0;as=is;more=1"},
      {{false, "example.test", "/app/x"}, "Cookie: app=2; all=1; given=0;as=is;more=1"},
      {{false, "example.test", "/application"}, "Cookie: all=1; given=0;as=is;more=1"},
      {{true, "example.test", "/"}, "Cookie: secure=3; all=1; given=0;as=is;more=1"},
      {{false, "other.test", "/"}, "Cookie: other=5; given=0;as=is;more=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(store.HeaderFor(c.target, kNow), c.header);
  std::remove(file.c_str());
}

TEST(OrvaneCookies, TheJarHoldsWhatTheResponseSetsForItsOwnDomain) {
  TCookieStore store;
  store.TakeResponse({"HTTP/1.1 200 OK", "Set-Cookie: a=1; Path=/; HttpOnly",
                      "set-cookie: b=2; Domain=.example.test; Secure; Max-Age=60",
                      "Set-Cookie: gone=x; Max-Age=0", "Set-Cookie: foreign=1; Domain=evil.test",
                      "Set-Cookie: old=1; expires=Thu Jan  1 00:00:00 GMT 1970",
                      "Set-Cookie: asc=1; expires=Fri Feb 13 11:56:27 GMT 2037",
                      "Set-Cookie: long=" + std::string(4096, 'x')},
                     {false, "www.example.test", "/dir/page"}, kNow);
  const std::string jar = testing::TempDir() + "orvane_jar.txt";
  ASSERT_TRUE(store.Save(jar, kNow));
  const std::string text = ReadFile(jar);
  EXPECT_NE(text.find("#HttpOnly_www.example.test\tFALSE\t/\tFALSE\t0\ta\t1\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(".example.test\tTRUE\t/dir\tTRUE\t1800000060\tb\t2\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("www.example.test\tFALSE\t/dir\tFALSE\t2118138987\tasc\t1\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("gone"), std::string::npos);
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_EQ(text.find("long"), std::string::npos);
  EXPECT_EQ(text.find("foreign"), std::string::npos);
  std::remove(jar.c_str());
}

}  // namespace
