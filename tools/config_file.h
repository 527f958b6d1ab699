// -K FILE: command-line options read from a file, in curl's config syntax.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One option line: "name value", "name = value" or "name: value"; "-o value" for a short one; a
// value in double quotes may hold blanks and the escapes \t \n \r \v \\ \".
struct TConfigLine {
  int number;
  std::string name;
  std::optional<std::string> value;
};

// The option lines of a config text; blank lines and lines starting with '#' are left out.
std::vector<TConfigLine> ParseConfig(const std::string& text);

struct TConfigError {
  int status;  // exit status: 26 for a file that cannot be read
  std::string message;
};

// The command line with every -K FILE (--config FILE, -K- for standard input, in a short-option
// cluster too) replaced by the file's options, as if typed there; a -K inside a file is expanded
// too. An unknown option in a file is left out with a warning. Throws TConfigError.
std::vector<std::string> ExpandConfigFiles(const std::vector<std::string>& words,
                                           std::vector<std::string>& warnings);
