// User names and passwords from the command line, and the terminal prompt for a missing password.
#pragma once

#include <optional>
#include <string>

struct TCredentials {
  std::string user;
  std::string password;
};

// Splits "user:password" at its first colon; without a colon the password is missing.
std::pair<std::string, std::optional<std::string>> SplitCredentials(const std::string& text);

// Asks for the password on the controlling terminal with echo off; nothing when there is no
// terminal. `prompt` is written before the answer is read. Ctrl-C throws TPromptInterrupted.
std::optional<std::string> PromptPassword(const std::string& prompt);

// The credentials of "user[:password]", asking for a missing password; throws TNoPassword when it
// is missing and cannot be asked for.
TCredentials ResolveCredentials(const std::string& text, const std::string& what);

struct TPromptInterrupted {};

struct TNoPassword {
  std::string user;
};
