#include "options.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

const char* const UsageText =
    "usage: orvane [options] URL\n"
    "  -X METHOD             request method (GET; POST when -d is given)\n"
    "  -H 'Name: value'      request header line (repeatable)\n"
    "  -A TYPE               accepted media type (repeatable)\n"
    "  -d TEXT | -d @FILE    request body\n"
    "  -u USER[:PASSWORD]    server credentials\n"
    "  -x HOST:PORT          proxy\n"
    "  -U USER[:PASSWORD]    proxy credentials\n"
    "  -o FILE               write the body to FILE instead of standard output\n"
    "  -i                    print the response header lines before the body\n"
    "  -v                    report the request's progress on standard error\n"
    "  -k                    accept certificates with a wrong name or date\n"
    "  --no-redirects        do not follow redirects\n"
    "  --async               run the request asynchronously\n"
    "  --connect-timeout MS  connect time-out in milliseconds (30000)\n";

namespace {

using ValueOption = std::function<bool(TOptions&, const std::string& value, std::string& error)>;

bool ReadBody(TOptions& options, const std::string& value, std::string& error) {
  if (value.empty() || value[0] != '@') {
    options.body = value;
    return true;
  }
  std::ifstream file(value.substr(1), std::ios::binary);
  if (!file) {
    error = "cannot read " + value.substr(1);
    return false;
  }
  options.body.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

ValueOption Store(std::string TOptions::*field) {
  return [field](TOptions& options, const std::string& value, std::string&) {
    options.*field = value;
    return true;
  };
}

ValueOption Append(std::vector<std::string> TOptions::*field) {
  return [field](TOptions& options, const std::string& value, std::string&) {
    (options.*field).push_back(value);
    return true;
  };
}

const std::map<std::string, ValueOption>& ValueOptions() {
  static const std::map<std::string, ValueOption> options = {
      {"-X", Store(&TOptions::method)},
      {"-H", Append(&TOptions::headers)},
      {"-A", Append(&TOptions::acceptTypes)},
      {"-d", ReadBody},
      {"-u", Store(&TOptions::user)},
      {"-x", Store(&TOptions::proxy)},
      {"-U", Store(&TOptions::proxyUser)},
      {"-o", Store(&TOptions::output)},
      {"--connect-timeout",
       [](TOptions& options, const std::string& value, std::string& error) {
         const char* end = value.data() + value.size();
         const auto [stop, fault] = std::from_chars(value.data(), end, options.connectTimeout);
         if (fault == std::errc() && stop == end && options.connectTimeout >= 0) return true;
         error = "--connect-timeout takes a number of milliseconds";
         return false;
       }},
  };
  return options;
}

const std::map<std::string, bool TOptions::*>& Switches() {
  static const std::map<std::string, bool TOptions::*> switches = {
      {"-i", &TOptions::includeHeaders},    {"-v", &TOptions::verbose},
      {"-k", &TOptions::insecure},          {"--no-redirects", &TOptions::noRedirects},
      {"--async", &TOptions::asynchronous},
  };
  return switches;
}

}  // namespace

std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& error) {
  TOptions options;
  bool methodGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (auto flag = Switches().find(arg); flag != Switches().end()) {
      options.*(flag->second) = true;
    } else if (auto option = ValueOptions().find(arg); option != ValueOptions().end()) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (!option->second(options, argv[++i], error)) return std::nullopt;
      methodGiven = methodGiven || arg == "-X";
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return std::nullopt;
    } else if (options.url.empty()) {
      options.url = arg;
    } else {
      error = "more than one URL";
      return std::nullopt;
    }
  }
  if (options.url.empty()) {
    error = "no URL";
    return std::nullopt;
  }
  if (options.body && !methodGiven) options.method = "POST";
  return options;
}
