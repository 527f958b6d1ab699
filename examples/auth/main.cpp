// Authentication answered in OnNeedAuth: the first 401 asks the handler for credentials, which
// it sets on the component; the request is sent again with them.
// Usage: auth URL USER PASSWORD
#include <cstdio>
#include <iostream>
#include <string>

#include <uOrvane/uOrvane.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: auth URL USER PASSWORD\n";
    return 2;
  }
  const std::string user = argv[2];
  const std::string password = argv[3];

  TOrvane http(nullptr);
  http.SetRaiseExceptions(false);
  http.SetDefaultUi(false);  // no credential prompt: the handler answers
  http.SetAuthRetries(1);    // one resend; a second 401 ends the request with 12017
  // A URL setter raises for a URL it cannot take, whatever RaiseExceptions says.
  http.SetURL(argv[1]);
  http.SetOnNeedAuth(TNotifyEvent([&](TObject*) {
    std::cerr << "status " << http.StatusCode() << ": sending credentials for " << user << "\n";
    http.SetUserName(user);
    http.SetPassword(password);
  }));
  http.SetOnError(TNotifyEvent([&](TObject*) {
    std::cerr << "auth: error " << http.LastError() << ": " << http.FormatMessage(http.LastError());
  }));

  if (!http.StartSync()) return 1;
  std::cerr << "status " << http.StatusCode() << "\n";
  std::fwrite(http.ResponseBody()->Memory(), 1, http.ResponseBody()->Size(), stdout);
  return http.Success() ? 0 : 1;
}
