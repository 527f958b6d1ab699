// An application that includes C headers defining TRUE, FALSE and Success (curses, the X11
// toolkit, libjpeg) before and after the component's header, with names of its own that the
// framework also has (Exception, Register). This file uses the namespaces the way most
// applications do: brought in by the header.
// Usage: coexist URL
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <uOrvane/uOrvane.h>

#include <curses.h>

#include <iostream>
#include <string>

bool GetWithForeignHeadersFirst(const std::string& url, std::string& failure);
bool GetWithForeignHeadersAfter(const std::string& url);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: coexist URL\n";
    return 2;
  }
  std::string failure;
  if (!GetWithForeignHeadersFirst(argv[1], failure)) {
    std::cerr << "coexist: the request with the foreign headers first failed: " << failure;
    return 1;
  }
  if (!GetWithForeignHeadersAfter(argv[1])) {
    std::cerr << "coexist: the request with the foreign headers after failed\n";
    return 1;
  }
  // With the namespaces in: the framework's Exception, the platform's types and TRUE.
  TOrvane http(nullptr);
  try {
    http.SetURL("http://[::1");
  } catch (const Exception& e) {
    const DWORD code = http.LastError();
    const BOOL refused = TRUE;
    std::cout << "coexist: all three builds ran (a bad URL: error " << code << ", " << refused
              << ")\n";
    return 0;
  }
  std::cerr << "coexist: a bad URL was taken\n";
  return 1;
}
