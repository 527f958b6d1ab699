#include "config_file.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include "options.h"

namespace {

constexpr int kReadError = 26;
constexpr int kUsageError = 2;
constexpr int kMaxNesting = 10;

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t';
}

char Unescaped(char ch) {
  switch (ch) {
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 'v':
      return '\v';
    default:
      return ch;
  }
}

std::optional<std::string> ValueOf(const std::string& line, size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && (line[at] == '=' || line[at] == ':')) ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at >= line.size()) return std::nullopt;
  std::string value;
  if (line[at] != '"') {
    while (at < line.size() && !IsBlank(line[at])) value += line[at++];
    return value;
  }
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      value += Unescaped(line[++at]);
    } else {
      value += line[at];
    }
  }
  return value;
}

std::string ReadConfig(const std::string& file) {
  if (file == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    throw TConfigError{kReadError, "cannot read config file " + file};
  }
  return text;
}

void Expand(const std::vector<std::string>& words, size_t first, std::vector<std::string>& out,
            std::vector<std::string>& warnings, int depth);

// The words of one config file's options.
void ExpandFile(const std::string& file, std::vector<std::string>& out,
                std::vector<std::string>& warnings, int depth) {
  if (depth > kMaxNesting) throw TConfigError{kUsageError, "config files nested too deep: " + file};
  std::vector<std::string> words;
  for (const TConfigLine& line : ParseConfig(ReadConfig(file))) {
    const std::string option = line.name.starts_with('-') ? line.name : "--" + line.name;
    const TOptionKind kind = KindOfOption(option);
    const std::string where = file + ":" + std::to_string(line.number) + ": ";
    if (kind == TOptionKind::Unknown) {
      warnings.push_back(where + "'" + line.name + "' is unknown");
      continue;
    }
    words.push_back(option);
    if (kind == TOptionKind::WithValue) {
      words.push_back(line.value.value_or(""));
    } else if (line.value) {
      warnings.push_back(where + "'" + line.name + "' takes no value ('" + *line.value + "')");
    }
  }
  Expand(words, 0, out, warnings, depth + 1);
}

// Copies a short-option cluster ("-sKfile", "-so", "out"), expanding its -K; returns the number
// of words it took.
size_t ExpandCluster(const std::vector<std::string>& words, size_t at,
                     std::vector<std::string>& out, std::vector<std::string>& warnings, int depth) {
  const std::string& word = words[at];
  for (size_t i = 1; i < word.size(); ++i) {
    const TOptionKind kind = KindOfOption(std::string("-") + word[i]);
    if (kind != TOptionKind::WithValue) continue;
    const bool attached = i + 1 < word.size();
    const bool config = word[i] == 'K';
    if (!config) {
      out.push_back(word);
      if (!attached && at + 1 < words.size()) out.push_back(words[at + 1]);
      return attached ? 1 : 2;
    }
    if (i > 1) out.push_back(word.substr(0, i));
    if (!attached && at + 1 >= words.size()) {
      out.push_back("-K");  // the parser says that it needs a value
      return 1;
    }
    ExpandFile(attached ? word.substr(i + 1) : words[at + 1], out, warnings, depth);
    return attached ? 1 : 2;
  }
  out.push_back(word);
  return 1;
}

void Expand(const std::vector<std::string>& words, size_t first, std::vector<std::string>& out,
            std::vector<std::string>& warnings, int depth) {
  for (size_t at = first; at < words.size();) {
    const std::string& word = words[at];
    if (word == "--") {
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
      return;
    }
    if (word == "--config" && at + 1 < words.size()) {
      ExpandFile(words[at + 1], out, warnings, depth);
      at += 2;
    } else if (word.starts_with("--config=")) {
      ExpandFile(word.substr(9), out, warnings, depth);
      ++at;
    } else if (word.starts_with("--")) {
      // A long option's separate value is copied as it is, even when it looks like -K.
      const bool separateValue = word.find('=') == std::string::npos &&
                                 KindOfOption(word) == TOptionKind::WithValue &&
                                 at + 1 < words.size();
      out.push_back(word);
      if (separateValue) out.push_back(words[at + 1]);
      at += separateValue ? 2 : 1;
    } else if (word.size() > 1 && word[0] == '-') {
      at += ExpandCluster(words, at, out, warnings, depth);
    } else {
      out.push_back(word);
      ++at;
    }
  }
}

}  // namespace

std::vector<TConfigLine> ParseConfig(const std::string& text) {
  std::vector<TConfigLine> lines;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') continue;
    const size_t nameEnd = line.find_first_of(" \t=:", at);
    TConfigLine parsed{number, line.substr(at, nameEnd - at), std::nullopt};
    if (nameEnd != std::string::npos) parsed.value = ValueOf(line, nameEnd);
    lines.push_back(std::move(parsed));
  }
  return lines;
}

std::vector<std::string> ExpandConfigFiles(const std::vector<std::string>& words,
                                           std::vector<std::string>& warnings) {
  std::vector<std::string> out;
  if (words.empty()) return out;
  out.push_back(words.front());
  Expand(words, 1, out, warnings, 0);
  return out;
}
