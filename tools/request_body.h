// The request body and the header lines it implies, from the command line's data pieces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options.h"

struct TRequestBody {
  std::string bytes;
  std::vector<std::string> impliedHeaders;  // only those the caller's own lines do not give
  std::vector<std::string> unreadable;      // "@FILE"s that could not be read: empty pieces
};

// Reads the "@FILE" and "@-" pieces; nothing when there are no pieces. A file that cannot be
// read is an empty piece, as in curl; a --data-urlencode piece's throws TReadError naming it.
std::optional<TRequestBody> BuildRequestBody(const std::vector<TDataPart>& parts,
                                             const std::vector<std::string>& headers);

struct TReadError {
  std::string file;
};

// The bytes of a file, or of standard input for "-". Throws TReadError.
std::string ReadWholeFile(const std::string& file);

// Whether one of the header lines is named `name` (case-insensitive).
bool HasHeader(const std::vector<std::string>& headers, const std::string& name);
