#include "cookies.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

bool DomainMatches(const TCookie& cookie, const std::string& host) {
  if (strcasecmp(cookie.domain.c_str(), host.c_str()) == 0) return true;
  if (!cookie.includeSubdomains || host.size() <= cookie.domain.size()) return false;
  const size_t at = host.size() - cookie.domain.size();
  return host[at - 1] == '.' && strcasecmp(host.c_str() + at, cookie.domain.c_str()) == 0;
}

bool PathMatches(const std::string& cookiePath, const std::string& path) {
  if (path.rfind(cookiePath, 0) != 0) return false;
  return path.size() == cookiePath.size() || cookiePath.back() == '/' ||
         path[cookiePath.size()] == '/';
}

// One line of a Netscape cookie file; false for comments and malformed lines.
bool ParseFileLine(std::string line, TCookie& cookie) {
  constexpr std::string_view httpOnlyPrefix = "#HttpOnly_";
  if (line.rfind(httpOnlyPrefix, 0) == 0) {
    cookie.httpOnly = true;
    line.erase(0, httpOnlyPrefix.size());
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line[0] == '#') return false;
  const std::vector<std::string> fields = Split(line, '\t');
  if (fields.size() < 7) return false;
  cookie.domain = fields[0][0] == '.' ? fields[0].substr(1) : fields[0];
  cookie.includeSubdomains = fields[1] == "TRUE";
  cookie.path = fields[2];
  cookie.secure = fields[3] == "TRUE";
  cookie.expires = std::atoll(fields[4].c_str());
  cookie.name = fields[5];
  cookie.value = fields[6];
  return true;
}

// The date forms servers use: RFC 1123, RFC 850 and asctime's, with or without the zone.
std::optional<long long> ParseExpires(const std::string& date) {
  static const char* const forms[] = {
      "%a, %d %b %Y %H:%M:%S",    "%a, %d-%b-%Y %H:%M:%S", "%A, %d-%b-%y %H:%M:%S",
      "%a %b %d %H:%M:%S GMT %Y", "%a %b %d %H:%M:%S %Y",
  };
  for (const char* form : forms) {
    std::tm parts{};
    if (strptime(date.c_str(), form, &parts)) return static_cast<long long>(timegm(&parts));
  }
  return std::nullopt;
}

// curl's limits: a cookie whose Set-Cookie line is longer, or any of whose names and values
// (attributes' included) is longer, is ignored.
constexpr size_t MaxSetCookieLine = 5000;
constexpr size_t MaxNameAndValue = 4096;

bool TooLong(const std::string& name, const std::string& value) {
  return name.size() >= MaxNameAndValue - 1 || value.size() >= MaxNameAndValue - 1 ||
         name.size() + value.size() > MaxNameAndValue;
}

bool IsIpAddress(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

// The cookie of a Set-Cookie value for a response to target.
bool ParseSetCookie(const std::string& value, const TCookieTarget& target, std::time_t now,
                    TCookie& cookie) {
  if (value.size() > MaxSetCookieLine) return false;
  const std::vector<std::string> attributes = Split(value, ';');
  if (attributes.empty()) return false;
  const size_t equals = attributes[0].find('=');
  if (equals == std::string::npos) return false;
  cookie.name = Trim(attributes[0].substr(0, equals));
  cookie.value = Trim(attributes[0].substr(equals + 1));
  if (TooLong(cookie.name, cookie.value)) return false;
  cookie.domain = target.host;
  const size_t slash = target.path.rfind('/');
  cookie.path = slash == 0 || slash == std::string::npos ? "/" : target.path.substr(0, slash);
  for (size_t i = 1; i < attributes.size(); ++i) {
    const std::string attribute = Trim(attributes[i]);
    const size_t eq = attribute.find('=');
    const std::string key = attribute.substr(0, eq);
    const std::string argument = eq == std::string::npos ? "" : Trim(attribute.substr(eq + 1));
    if (TooLong(key, argument)) return false;
    if (strcasecmp(key.c_str(), "Domain") == 0 && !argument.empty()) {
      cookie.domain = argument[0] == '.' ? argument.substr(1) : argument;
      // An address names one host only.
      cookie.includeSubdomains = !IsIpAddress(cookie.domain);
    } else if (strcasecmp(key.c_str(), "Path") == 0 && !argument.empty() && argument[0] == '/') {
      cookie.path = argument;
    } else if (strcasecmp(key.c_str(), "Secure") == 0) {
      cookie.secure = true;
    } else if (strcasecmp(key.c_str(), "HttpOnly") == 0) {
      cookie.httpOnly = true;
    } else if (strcasecmp(key.c_str(), "Max-Age") == 0) {
      cookie.expires = static_cast<long long>(now) + std::atoll(argument.c_str());
      if (cookie.expires <= static_cast<long long>(now)) cookie.expires = 1;  // removes it
    } else if (strcasecmp(key.c_str(), "Expires") == 0 && cookie.expires == 0) {
      // Not a date: a session cookie; a date at the epoch or before removes it.
      if (const std::optional<long long> expires = ParseExpires(argument)) {
        cookie.expires = std::max(*expires, 1LL);
      }
    }
  }
  // A server may set cookies only for its own host or a domain above it.
  TCookie owner = cookie;
  owner.includeSubdomains = true;
  return !cookie.name.empty() && DomainMatches(owner, target.host);
}

bool Expired(const TCookie& cookie, std::time_t now) {
  return cookie.expires != 0 && cookie.expires <= static_cast<long long>(now);
}

}  // namespace

void TCookieStore::Load(const std::string& textOrFile) {
  if (textOrFile.find('=') != std::string::npos) {
    literal_.push_back(textOrFile);
    return;
  }
  std::ifstream in(textOrFile);
  if (!in) {
    if (errno == ENOENT) return;
    throw TCookieFileError{textOrFile};
  }
  for (std::string line; std::getline(in, line);) {
    TCookie cookie;
    if (ParseFileLine(line, cookie)) Put(cookie);
  }
}

void TCookieStore::Put(TCookie cookie) {
  std::erase_if(cookies_, [&cookie](const TCookie& held) {
    return held.name == cookie.name && held.path == cookie.path &&
           strcasecmp(held.domain.c_str(), cookie.domain.c_str()) == 0;
  });
  cookies_.push_back(std::move(cookie));
}

// curl's order: the matching cookies, longer paths first (then longer domains, then longer
// names), then the -b text, its pieces joined with ';'.
std::string TCookieStore::HeaderFor(const TCookieTarget& target, std::time_t now) const {
  std::vector<const TCookie*> matching;
  for (const TCookie& cookie : cookies_) {
    if (Expired(cookie, now) || (cookie.secure && !target.secure)) continue;
    if (!DomainMatches(cookie, target.host) || !PathMatches(cookie.path, target.path)) continue;
    matching.push_back(&cookie);
  }
  std::stable_sort(matching.begin(), matching.end(), [](const TCookie* a, const TCookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    if (a->domain.size() != b->domain.size()) return a->domain.size() > b->domain.size();
    return a->name.size() > b->name.size();
  });
  std::string pairs;
  for (const TCookie* cookie : matching) {
    pairs += (pairs.empty() ? "" : "; ") + cookie->name + "=" + cookie->value;
  }
  std::string text;
  for (const std::string& literal : literal_) text += (text.empty() ? "" : ";") + literal;
  if (!text.empty()) pairs += (pairs.empty() ? "" : "; ") + text;
  return pairs.empty() ? "" : "Cookie: " + pairs;
}

void TCookieStore::TakeResponse(const std::vector<std::string>& headerLines,
                                const TCookieTarget& target, std::time_t now) {
  constexpr std::string_view name = "Set-Cookie:";
  for (const std::string& line : headerLines) {
    if (line.size() <= name.size() || strncasecmp(line.c_str(), name.data(), name.size()) != 0) {
      continue;
    }
    TCookie cookie;
    if (ParseSetCookie(line.substr(name.size()), target, now, cookie)) Put(cookie);
  }
}

bool TCookieStore::Save(const std::string& file, std::time_t now) const {
  std::ofstream out(file, std::ios::trunc);
  out << "# Netscape HTTP Cookie File\n# Written by orvane; edit at your own risk.\n\n";
  for (const TCookie& cookie : cookies_) {
    if (Expired(cookie, now)) continue;
    out << (cookie.httpOnly ? "#HttpOnly_" : "") << (cookie.includeSubdomains ? "." : "")
        << cookie.domain << '\t' << (cookie.includeSubdomains ? "TRUE" : "FALSE") << '\t'
        << cookie.path << '\t' << (cookie.secure ? "TRUE" : "FALSE") << '\t' << cookie.expires
        << '\t' << cookie.name << '\t' << cookie.value << '\n';
  }
  out.flush();
  return static_cast<bool>(out);
}
