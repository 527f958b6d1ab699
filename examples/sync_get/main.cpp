// GET a JSON document, synchronously. A failure (a refused connection, an unknown host) raises
// EInetError; a response other than 200 (a 404) is an answer, told by Success and StatusCode.
// Usage: sync_get URL
#include <iostream>
#include <string>

#include <uOrvane/uOrvane.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sync_get URL\n";
    return 2;
  }
  TOrvane http(nullptr);
  http.AcceptTypes()->Add("application/json");
  try {
    http.SetURL(argv[1]);  // a URL it cannot take raises here
    http.StartSync();      // the whole request; EInetError when it fails
  } catch (const Exception& e) {
    std::string text = e.Message();  // the internet layer's texts end with a line break (CR LF)
    text.erase(text.find_last_not_of("\r\n") + 1);
    std::cerr << "sync_get: " << text << "\n";
    return 1;
  }
  if (!http.Success()) {  // Success: the status is exactly 200
    std::cerr << "sync_get: status " << http.StatusCode() << "\n";
    return 1;
  }
  std::cout << http.Text();
  return 0;
}
