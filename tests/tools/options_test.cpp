// The orvane program's command line.
#include <gtest/gtest.h>

#include <vector>

#include "options.h"
#include "protocols.h"
#include "several_urls.h"

namespace {

// Builds the array that main would get: the program's name in front and a null pointer at the end,
// which the count leaves out. {"-s"} becomes three entries with a count of 2. The words are string
// literals behind the const_cast, so ParseOptions must not write through them.
std::optional<TOptions> Parse(std::vector<const char*> words, std::string& error) {
  words.insert(words.begin(), "orvane");
  words.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()) - 1, const_cast<char**>(words.data()), error);
}

// A refused command line is recorded as a failure with its message, and default options are
// returned, so the caller's later checks run on a real object rather than an empty optional.
TOptions ParseOk(std::vector<const char*> words) {
  std::string error;
  std::optional<TOptions> options = Parse(std::move(words), error);
  EXPECT_TRUE(options) << error;
  return options.value_or(TOptions{});
}

TEST(OrvaneOptions, TakesShortLongCombinedAndAttachedForms) {
  // The first word packs five flags; -XPUT and -oout take the rest of their word as the value. A
  // long option takes its value after = or from the next word. The URL stands in the middle, so a
  // plain word must not end the reading of options.
  const TOptions o = ParseOk({"-sSfiL", "-XPUT", "--header=A: 1", "-H", "B: 2", "http://h/",
                              "--user-agent", "ua/1", "-oout", "--max-time=1.5",
                              "--connect-timeout", "0.25", "--max-redirs", "3", "-k", "-v"});
  EXPECT_EQ(o.url, "http://h/");
  EXPECT_TRUE(o.silent && o.showError && o.fail && o.includeHeaders && o.location);
  EXPECT_TRUE(o.insecure && o.verbose);
  EXPECT_EQ(o.method, "PUT");
  // A repeated -H adds to the list, in command-line order, whichever way each header was spelled.
  EXPECT_EQ(o.headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(o.userAgent, "ua/1");
  EXPECT_EQ(o.output, "out");
  EXPECT_DOUBLE_EQ(o.maxTime, 1.5);
  EXPECT_DOUBLE_EQ(o.connectTimeout, 0.25);
  EXPECT_EQ(o.maxRedirects, 3);
}

TEST(OrvaneOptions, KeepsDataPiecesInOrderWithTheirKinds) {
  using TKind = TDataPart::TKind;
  // Four different options fill one list, because the body is later joined from the pieces in the
  // order given. The raw piece keeps its @ as plain text.
  const TOptions o = ParseOk(
      {"-d", "a=1", "--data-binary", "@f", "--data-raw", "@x", "--json", "{}", "http://h/"});
  ASSERT_EQ(o.data.size(), 4u);
  EXPECT_EQ(o.data[0].kind, TKind::Form);
  EXPECT_EQ(o.data[1].kind, TKind::Binary);
  EXPECT_EQ(o.data[2].kind, TKind::Raw);
  EXPECT_EQ(o.data[2].text, "@x");
  EXPECT_EQ(o.data[3].kind, TKind::Json);
}

TEST(OrvaneOptions, KeepsUrlsAndOutputsInOrder) {
  // Outputs pair with URLs by position: -o x is the first output and goes to the first URL, -O is
  // the second and goes to the second. The last two URLs have none left. The word after -- is a
  // URL although it looks like the data option.
  const TOptions o =
      ParseOk({"http://a/", "-o", "x", "--url", "http://b/", "-O", "-s", "http://c/", "--", "-d"});
  EXPECT_EQ(o.urls, (std::vector<std::string>{"http://a/", "http://b/", "http://c/", "-d"}));
  EXPECT_EQ(o.url, "http://a/");
  const std::vector<TOptions> transfers = TransfersOf(o);
  // This one is an ASSERT because the lines below index up to 3.
  ASSERT_EQ(transfers.size(), 4u);
  EXPECT_EQ(transfers[0].url, "http://a/");
  EXPECT_EQ(transfers[0].output, "x");
  // The first transfer has continuing unset and the second has it set, so the flag depends on the
  // place in the list and not on an option.
  EXPECT_FALSE(transfers[0].remoteName || transfers[0].continuing);
  EXPECT_EQ(transfers[1].url, "http://b/");
  EXPECT_TRUE(transfers[1].output.empty() && transfers[1].remoteName && transfers[1].continuing);
  EXPECT_TRUE(transfers[2].output.empty() && !transfers[2].remoteName);
  EXPECT_EQ(transfers[3].url, "-d");
  // -s belongs to no single URL. It is written after the second URL and still has to reach the
  // last transfer.
  EXPECT_TRUE(transfers[3].silent);
}

TEST(OrvaneOptions, ReadsSizesAndRangesAsCurl) {
  // Suffixes are powers of 1024, in either case: 2k is 2 * 1024 = 2048, and 3G is 3 * 2^30. The
  // expected value is shifted as unsigned long long because 3 << 30 does not fit in an int.
  EXPECT_EQ(ParseOk({"--max-filesize", "2k", "http://h/"}).maxFileSize, 2048u);
  EXPECT_EQ(ParseOk({"--max-filesize", "3G", "http://h/"}).maxFileSize, 3ull << 30);
  // A lone number becomes an open range from that byte on, so 7 turns into 7-. A value that
  // already has a dash, such as -7 for the last seven bytes, stays as it is.
  EXPECT_EQ(ParseOk({"-r", "7", "http://h/"}).range, "7-");
  EXPECT_EQ(ParseOk({"-r", "-7", "http://h/"}).range, "-7");
  // The option sets both fields, so code that looks only at fail also sees the failure mode.
  const TOptions o = ParseOk({"--fail-with-body", "http://h/"});
  EXPECT_TRUE(o.fail && o.failWithBody);
}

TEST(OrvaneOptions, ReadsProtocolListsLeftToRight) {
  // Each list starts from all protocols and is applied item by item: = replaces the set, -
  // removes, and + or a bare name adds. For "-all,=http,https" the set goes from empty to Http to
  // Http and Https, which equals All. A name without a bit, such as ftp, is accepted and adds
  // nothing, so "=ftp" leaves 0.
  const std::pair<const char*, unsigned> cases[] = {
      {"=https", protocol::Https},         {"-http", protocol::Https},
      {"-all,http", protocol::Http},       {"=ftp", 0},
      {"=ftp,+HTTPS", protocol::Https},    {"", protocol::All},
      {"-all,=http,https", protocol::All},
  };
  for (const auto& [list, allowed] : cases) {
    // A list such as -http starts with a dash and must still be taken as the value of --proto, not
    // as an option.
    EXPECT_EQ(ParseOk({"--proto", list, "http://h/"}).protocols, allowed) << list;
  }
  // The scheme is matched without regard to case. An unknown scheme gives 0, which shares no bit
  // with any allowed set.
  EXPECT_EQ(ProtocolOf("HTTPS://h/"), protocol::Https);
  EXPECT_EQ(ProtocolOf("ftp://h/"), 0u);
}

TEST(OrvaneOptions, DoubleDashEndsTheOptions) {
  EXPECT_EQ(ParseOk({"-s", "--", "-not-an-option"}).url, "-not-an-option");
}

TEST(OrvaneOptions, HelpAndVersionNeedNoUrl) {
  // Without a URL an ordinary command line is refused with "no URL"; these two options lift that
  // demand.
  EXPECT_TRUE(ParseOk({"-h"}).help);
  EXPECT_TRUE(ParseOk({"--version"}).version);
}

TEST(OrvaneOptions, RefusesBadCommandLinesNamingTheOption) {
  struct Case {
    std::vector<const char*> words;
    // A part of the message that must appear, not the whole of it; several rows check only that
    // the option is named.
    std::string inError;
  };
  // In -sQ the message has to name the letter at fault, not the whole word. Numbers must be used
  // up to their end, so 1s fails, and a negative time or size fails too. The last two rows hold
  // pairs that cannot stand together, and the message names the second of each pair.
  const Case cases[] = {
      {{}, "no URL"},
      {{"-X"}, "-X: requires a value"},
      {{"--bogus", "http://h/"}, "--bogus: is unknown"},
      {{"-sQ", "http://h/"}, "-Q: is unknown"},
      {{
           "--output",
       },
       "--output: requires a value"},
      {{"--connect-timeout", "soon", "http://h/"}, "--connect-timeout"},
      {{"-m", "-1", "http://h/"}, "-m"},
      {{"--max-time", "1s", "http://h/"}, "--max-time"},
      {{"--max-redirs", "x", "http://h/"}, "--max-redirs"},
      {{"--events", "xml", "http://h/"}, "--events"},
      {{"--max-filesize", "-1", "http://h/"}, "--max-filesize"},
      {{"--max-filesize", "1T", "http://h/"}, "--max-filesize"},
      {{"-f", "--fail-with-body", "http://h/"}, "--fail-with-body"},
      {{"-F", "a=1", "-G", "http://h/"}, "-G"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.words, error)) << c.inError;
    EXPECT_NE(error.find(c.inError), std::string::npos) << error;
  }
}

TEST(OrvaneOptions, HelpNamesEveryLongOption) {
  // The list is kept by hand and nothing ties it to the parser, so a new long option has to be
  // added here to be covered.
  for (const char* name : {"--request",
                           "--header",
                           "--data",
                           "--data-binary",
                           "--data-raw",
                           "--json",
                           "--user-agent",
                           "--accept",
                           "--cookie",
                           "--cookie-jar",
                           "--compressed",
                           "--user",
                           "--basic",
                           "--digest",
                           "--proxy",
                           "--proxy-user",
                           "--location",
                           "--max-redirs",
                           "--insecure",
                           "--insecure-name",
                           "--insecure-date",
                           "--cacert",
                           "--output",
                           "--remote-name",
                           "--include",
                           "--head",
                           "--write-out",
                           "--fail",
                           "--silent",
                           "--show-error",
                           "--verbose",
                           "--events",
                           "--connect-timeout",
                           "--max-time",
                           "--async",
                           "--help",
                           "--version",
                           "--dump-header",
                           "--url",
                           "--form",
                           "--data-urlencode",
                           "--get",
                           "--config",
                           "--fail-with-body",
                           "--oauth2-bearer",
                           "--range",
                           "--create-dirs",
                           "--max-filesize",
                           "--retry",
                           "--retry-delay",
                           "--retry-max-time",
                           "--retry-connrefused",
                           "--retry-all-errors",
                           "--upload-file",
                           "--continue-at",
                           "--proto",
                           "--remote-header-name",
                           "--resolve",
                           "--ipv4",
                           "--ipv6",
                           "--parallel",
                           "--parallel-max"}) {
    std::string error;
    // The word x is the value of an option that takes one, and otherwise one more URL. Some
    // options refuse it, as --max-redirs does, so a failed parse is fine here unless the message
    // says that the option is unknown.
    EXPECT_TRUE(Parse({name, "x", "http://h/"}, error) ||
                error.find("is unknown") == std::string::npos)
        << name;
    EXPECT_NE(std::string(HelpText).find(name), std::string::npos) << name;
  }
}

}  // namespace
