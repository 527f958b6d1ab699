// A synchronous GET: the whole request runs inside StartSync, then the response is printed.
// Failures come back as exceptions (RaiseExceptions is on by default).
// Usage: sync_get URL
#include <cstdio>
#include <iostream>
#include <string>

#include <uOrvane/uOrvane.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sync_get URL\n";
    return 2;
  }
  TOrvane http(nullptr);  // no windowed owner: events would run on the requesting thread
  try {
    http.SetURL(argv[1]);  // a URL it cannot take raises here
    http.AcceptTypes()->Add("text/*");
    http.StartSync();  // EInetError, with the internet layer's message, when it fails
  } catch (const Exception& e) {
    std::string message = e.Message();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    std::cerr << "sync_get: " << message;
    if (http.LastError() != 0) std::cerr << " (error " << http.LastError() << ")";
    std::cerr << "\n";
    return 1;
  }
  std::cerr << "status " << http.StatusCode() << ", " << http.BodySize() << " bytes\n";
  std::fwrite(http.ResponseBody()->Memory(), 1, http.ResponseBody()->Size(), stdout);
  return http.Success() ? 0 : 1;
}
