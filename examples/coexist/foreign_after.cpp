// The component's header first, its namespaces kept out; then curses, the X11 toolkit and libjpeg
// (X11's Success macro is defined only after TOrvane::Success was declared, and is undefined
// again before it is called). The application has its own Exception and Register.
#define ORVANE_NO_USING_NAMESPACES
#include <uOrvane/uOrvane.h>

#include <X11/Intrinsic.h>
#include <curses.h>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <string>

class Exception {
 public:
  explicit Exception(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

int Register(int page) {
  return page;
}

static_assert(TRUE == 1 && FALSE == 0 && Success == 0);
#undef Success

// GETs the URL and checks Success; a failure is raised as the application's own Exception.
bool GetWithForeignHeadersAfter(const std::string& url) {
  TOrvane http(nullptr);
  http.SetURL(url);
  try {
    http.StartSync();
    if (!http.Success()) throw Exception("status " + std::to_string(http.StatusCode()));
  } catch (const Exception&) {
    return false;
  }
  return Register(1) == 1;
}
