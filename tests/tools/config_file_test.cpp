// -K: the config syntax and where a file's options take their place.
#include <gtest/gtest.h>

#include <fstream>

#include "config_file.h"

namespace {

TEST(OrvaneConfigFile, ParsesCurlsSyntax) {
  const std::vector<TConfigLine> lines = ParseConfig(
      "# comment\n\n  url = \"http://h/a b\"\r\nsilent\n-o out  trailing\n"
      "header: \"X: \\\"q\\\"\\t\\\\\"\nuser-agent=ua\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].name, "url");
  EXPECT_EQ(lines[0].value, "http://h/a b");
  EXPECT_EQ(lines[1].name, "silent");
  EXPECT_FALSE(lines[1].value);
  EXPECT_EQ(lines[2].name, "-o");
  EXPECT_EQ(lines[2].value, "out");
  EXPECT_EQ(lines[3].value, "X: \"q\"\t\\");
  EXPECT_EQ(lines[4].value, "ua");
}

TEST(OrvaneConfigFile, PutsTheFilesOptionsInPlaceOfK) {
  const std::string file = testing::TempDir() + "orvane_config";
  std::ofstream(file) << "silent\nbogus\n-o x\nurl http://h/\nverbose 1\n";
  std::vector<std::string> warnings;
  using TWords = std::vector<std::string>;
  EXPECT_EQ(
      ExpandConfigFiles({"orvane", "-i", "-K", file, "-H", "-K", "--config=" + file}, warnings),
      (TWords{"orvane", "-i", "--silent", "-o", "x", "--url", "http://h/", "--verbose", "-H", "-K",
              "--silent", "-o", "x", "--url", "http://h/", "--verbose"}));
  EXPECT_EQ(warnings.size(), 4u);
  warnings.clear();
  EXPECT_EQ(ExpandConfigFiles({"orvane", "-sK" + file, "--", "-K"}, warnings),
            (TWords{"orvane", "-s", "--silent", "-o", "x", "--url", "http://h/", "--verbose", "--",
                    "-K"}));
  EXPECT_THROW(ExpandConfigFiles({"orvane", "-K", file + ".missing"}, warnings), TConfigError);
  std::ofstream(file) << "config " + file + "\n";
  EXPECT_THROW(ExpandConfigFiles({"orvane", "-K", file}, warnings), TConfigError);
}

}  // namespace
