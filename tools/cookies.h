// Cookies of the command line: -b text or cookie file in, -c cookie jar out (Netscape format).
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct TCookie {
  std::string domain;  // without a leading dot
  bool includeSubdomains = false;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  long long expires = 0;  // seconds since the epoch; 0 for a session cookie
  std::string name;
  std::string value;
};

struct TCookieTarget {
  bool secure;
  std::string host;
  std::string path;
};

class TCookieStore {
 public:
  // "name=value; ..." text is sent as it is; anything else names a cookie file (a missing file
  // holds no cookies, as in curl). Throws TCookieFileError for a file that cannot be read.
  void Load(const std::string& textOrFile);
  // The Cookie header line for a request to target ("" when no cookie applies).
  std::string HeaderFor(const TCookieTarget& target, std::time_t now) const;
  // Takes the Set-Cookie lines of a response to target.
  void TakeResponse(const std::vector<std::string>& headerLines, const TCookieTarget& target,
                    std::time_t now);
  // Writes every cookie that has not expired to file; false when it cannot be written.
  bool Save(const std::string& file, std::time_t now) const;

 private:
  void Put(TCookie cookie);
  std::vector<std::string> literal_;
  std::vector<TCookie> cookies_;
};

struct TCookieFileError {
  std::string file;
};
