// The orvane program's command line.
#include <gtest/gtest.h>

#include <vector>

#include "options.h"

namespace {

std::optional<TOptions> Parse(std::vector<const char*> words, std::string& error) {
  words.insert(words.begin(), "orvane");
  return ParseOptions(static_cast<int>(words.size()), const_cast<char**>(words.data()), error);
}

TEST(OrvaneTool, ParsesEveryOption) {
  std::string error;
  const auto options = Parse(
      {"-X",  "PUT",      "-H", "A: 1", "-H", "B: 2",           "-A",      "text/html",
       "-d",  "body",     "-u", "u:p",  "-x", "127.0.0.1:3128", "-U",      "pu:pp",
       "-o",  "out",      "-i", "-v",   "-k", "--no-redirects", "--async", "--connect-timeout",
       "500", "http://h/"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->url, "http://h/");
  EXPECT_EQ(options->method, "PUT");
  EXPECT_EQ(options->headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(options->acceptTypes, std::vector<std::string>{"text/html"});
  EXPECT_EQ(options->body, "body");
  EXPECT_EQ(options->user, "u:p");
  EXPECT_EQ(options->proxy, "127.0.0.1:3128");
  EXPECT_EQ(options->proxyUser, "pu:pp");
  EXPECT_EQ(options->output, "out");
  EXPECT_EQ(options->connectTimeout, 500);
  EXPECT_TRUE(options->includeHeaders && options->verbose && options->insecure &&
              options->noRedirects && options->asynchronous);
}

TEST(OrvaneTool, BodyMakesAPostUnlessAMethodIsGiven) {
  std::string error;
  EXPECT_EQ(Parse({"-d", "x", "http://h/"}, error)->method, "POST");
  EXPECT_EQ(Parse({"-d", "x", "-X", "PATCH", "http://h/"}, error)->method, "PATCH");
  EXPECT_EQ(Parse({"http://h/"}, error)->method, "GET");
}

TEST(OrvaneTool, RefusesBadCommandLines) {
  const std::vector<std::vector<const char*>> cases = {{},
                                                       {"-X"},
                                                       {"--bogus", "http://h/"},
                                                       {"http://a/", "http://b/"},
                                                       {"--connect-timeout", "soon", "http://h/"},
                                                       {"--connect-timeout", "100ms", "http://h/"},
                                                       {"--connect-timeout", "-5", "http://h/"},
                                                       {"-d", "@/nonexistent/file", "http://h/"}};
  for (const auto& words : cases) {
    std::string error;
    EXPECT_FALSE(Parse(words, error)) << (words.empty() ? "" : words[0]);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
