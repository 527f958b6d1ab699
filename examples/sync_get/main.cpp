// A synchronous GET: the whole request runs inside StartSync, then the response is printed.
// Usage: sync_get URL
#include <cstdio>
#include <iostream>

#include <uOrvane/uOrvane.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sync_get URL\n";
    return 2;
  }
  TOrvane http(nullptr);  // no windowed owner: events would run on the requesting thread
  http.SetRaiseExceptions(false);
  http.SetURL(argv[1]);
  http.AcceptTypes()->Add("text/*");
  if (!http.StartSync()) {
    std::cerr << "sync_get: error " << http.LastError() << ": "
              << http.FormatMessage(http.LastError());
    return 1;
  }
  std::cerr << "status " << http.StatusCode() << ", " << http.BodySize() << " bytes\n";
  std::fwrite(http.ResponseBody()->Memory(), 1, http.ResponseBody()->Size(), stdout);
  return http.Success() ? 0 : 1;
}
