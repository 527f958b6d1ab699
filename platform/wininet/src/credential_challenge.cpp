#include "credential_challenge.h"

#include <cctype>

namespace wininet {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

// A quoted-string's content with its backslash escapes undone; text starts after the '"'.
std::string Unquote(std::string_view text) {
  std::string value;
  for (size_t i = 0; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return value;
}

// The position of the '"' that closes the quoted-string opened at text[open], or the end.
size_t ClosingQuote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

std::string TokenAt(std::string_view text) {
  const size_t end = text.find_first_of(", \t");
  return std::string(text.substr(0, end));
}

// The text after "name =" when the parameter name starts at text[at], else nothing.
bool ValueAfterName(std::string_view challenge, size_t at, std::string_view name,
                    std::string_view& value) {
  if (at > 0 && !IsSpace(challenge[at - 1]) && challenge[at - 1] != ',') return false;
  std::string_view rest = SkipSpaces(challenge.substr(at + name.size()));
  if (!rest.starts_with('=')) return false;
  value = SkipSpaces(rest.substr(1));
  return true;
}

}  // namespace

std::string ParameterOf(std::string_view challenge, std::string_view name) {
  std::string found;
  for (size_t at = 0; at < challenge.size(); ++at) {
    std::string_view value;
    if (StartsWithIgnoringCase(challenge.substr(at), name) &&
        ValueAfterName(challenge, at, name, value)) {
      found = value.starts_with('"') ? Unquote(value.substr(1)) : TokenAt(value);
    }
    if (challenge[at] == '"') at = ClosingQuote(challenge, at);  // a quoted value may hold a name
  }
  return found;
}

std::string RealmOf(std::string_view challenge) {
  return ParameterOf(challenge, "realm");
}

std::string SchemeOf(std::string_view challenge) {
  const std::string_view text = SkipSpaces(challenge);
  std::string scheme(text.substr(0, text.find_first_of(" \t,")));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

}  // namespace wininet
