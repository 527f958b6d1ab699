// A response's status line and header lines, built line by line from what the server sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wininet {

struct Response {
  std::string status_line;  // "HTTP/1.1 200 OK"
  int status_code = 0;
  std::string status_text;         // "OK"
  std::vector<std::string> lines;  // header lines, without their CR LF
  bool complete = false;           // the empty line that ends the header block was seen
  // Every header block of the exchange up to this response, this one's last (intermediate,
  // redirect, authentication and CONNECT responses before it), byte for byte as received.
  std::string received_blocks;

  // Value of the index-th header line named `name` (case-insensitive), leading and trailing
  // blanks removed; nullopt when there are not that many.
  std::optional<std::string_view> Header(std::string_view name, size_t index = 0) const;
};

// Feeds one raw header line (CR LF included, as libcurl hands it over). A status line starts a
// new response. Returns false when a status line cannot be parsed.
bool AddResponseLine(Response& response, std::string_view raw_line);

}  // namespace wininet
