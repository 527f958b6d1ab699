/*
 * Cuts URLs and received header text into pieces by searching strings. WithScheme completes a
 * typed URL and passes its path through RemoveDotSegments; SplitUrl takes an absolute URL apart.
 * On the response side HeaderBlocks cuts the received text at its status lines, LastHeaderBlock
 * picks from that result, and BlockLines breaks one block into lines. The functions share no
 * state.
 */
#include "http_text.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

TUrlParts SplitUrl(const std::string& url) {
  TUrlParts parts;
  const size_t scheme = url.find("://");
  parts.secure = strncasecmp(url.c_str(), "https://", 8) == 0;
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::string authority = url.substr(start, end - start);
  // The last '@' ends the credentials, so a password may itself hold one.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const size_t colon = authority.rfind(':');
  // A ':' with a ']' after it belongs to an IPv6 address: [::1] has no port, [::1]:8080 has port
  // 8080.
  const bool hasPort =
      colon != std::string::npos && authority.find(']', colon) == std::string::npos;
  parts.host = hasPort ? authority.substr(0, colon) : authority;
  parts.port = hasPort ? std::atoi(authority.c_str() + colon + 1) : (parts.secure ? 443 : 80);
  // The fragment is dropped. Without one, find gives npos and the oversized count is cut at the
  // end of the text.
  if (end < url.size()) parts.path = url.substr(end, url.find('#', end) - end);
  if (parts.path.empty() || parts.path[0] != '/') parts.path = "/" + parts.path;
  return parts;
}

std::string HeaderValue(const TStringList& lines, const std::string& name) {
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    // The ':' must follow the name directly, so asking for Content does not match Content-Type.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      const size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

std::string RemoveDotSegments(const std::string& path) {
  const size_t end = std::min(path.find_first_of("?#"), path.size());
  std::string in = path.substr(0, end);
  std::string out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      // The last segment of out goes together with its slash: /a/b/../c leaves /a in out and /c
      // still to do, giving /a/c. At the root there is nothing to remove, so /../c becomes /c.
      const size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out + path.substr(end);
}

std::string WithScheme(const std::string& url) {
  const std::string absolute = url.find("://") == std::string::npos ? "http://" + url : url;
  const size_t authority = absolute.find("://") + 3;
  const size_t path = absolute.find('/', authority);
  const size_t stop = absolute.find_first_of("?#", authority);
  // A '/' after '?' or '#' is part of the query or fragment, not the start of a path.
  if (path == std::string::npos || (stop != std::string::npos && stop < path)) return absolute;
  return absolute.substr(0, path) + RemoveDotSegments(absolute.substr(path));
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::vector<std::string> HeaderBlocks(const std::string& blocks) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < blocks.size();) {
    // Text before the first status line belongs to no block and is left out.
    if (blocks.compare(at, 5, "HTTP/") == 0) starts.push_back(at);
    const size_t end = blocks.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<std::string> split;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : blocks.size();
    split.push_back(blocks.substr(starts[i], end - starts[i]));
  }
  return split;
}

std::string LastHeaderBlock(const std::string& blocks) {
  const std::vector<std::string> split = HeaderBlocks(blocks);
  return split.empty() ? "" : split.back();
}

std::vector<std::string> BlockLines(const std::string& block) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < block.size();) {
    const size_t end = std::min(block.find('\n', at), block.size());
    std::string line = block.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}
