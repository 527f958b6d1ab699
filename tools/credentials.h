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

// The user and password of the URL's authority ("http://user:pass@host/"), percent-decoded;
// nothing when it has none.
std::optional<TCredentials> UrlCredentials(const std::string& url);

// "Authorization: Basic ..." for the credentials.
std::string BasicAuthorization(const TCredentials& credentials);

struct TPromptInterrupted {};

struct TNoPassword {
  std::string user;
};
