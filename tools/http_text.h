// URLs and header lines as text: the pieces the program names in messages, cookies and traces.
#pragma once

#include <string>
#include <vector>

#include <vcl/strings.h>

struct TUrlParts {
  bool secure = false;
  std::string host;
  int port = 0;
  std::string path = "/";  // with the query
};

// Splits an absolute http or https URL; the port is the scheme's when none is given.
TUrlParts SplitUrl(const std::string& url);
// A URL without a scheme is an http one, as curl takes it; its path loses its "." and ".."
// segments (RFC 3986, 5.2.4), as curl's does.
std::string WithScheme(const std::string& url);
// The path (up to '?' or '#') without its dot segments.
std::string RemoveDotSegments(const std::string& path);
// The value of the first header line named `name` (case-insensitive), "" when there is none.
std::string HeaderValue(const TStringList& lines, const std::string& name);
// The header blocks of responses received one after another, each starting at its status line.
std::vector<std::string> HeaderBlocks(const std::string& blocks);
// The last of them.
std::string LastHeaderBlock(const std::string& blocks);
// A block's lines without their line ends, the empty one left out.
std::vector<std::string> BlockLines(const std::string& block);
// The text without its trailing line break and blanks.
std::string Trimmed(std::string text);
