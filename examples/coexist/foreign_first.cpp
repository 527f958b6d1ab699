// curses, the X11 toolkit and libjpeg come first; the application has its own Exception and
// Register and keeps the component's namespaces out (ORVANE_NO_USING_NAMESPACES). X11 defines
// Success as a macro, so TOrvane::Success() cannot be named in this file: StatusCode serves.
#include <X11/Intrinsic.h>
#include <curses.h>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#define ORVANE_NO_USING_NAMESPACES
#include <uOrvane/uOrvane.h>

#include <string>

namespace {

struct Exception {
  std::string what;
};

int registered = 0;

}  // namespace

void Register();
void Register() {
  ++registered;
}

// The foreign headers' own names stay usable beside the component's.
static_assert(TRUE == 1 && FALSE == 0);
[[maybe_unused]] static WINDOW* screen = nullptr;
[[maybe_unused]] static Widget widget = nullptr;
[[maybe_unused]] static jpeg_decompress_struct decoder;
[[maybe_unused]] static Boolean flag = True;

// GETs the URL; the component's failures are reached by their qualified name.
bool GetWithForeignHeadersFirst(const std::string& url, std::string& failure) {
  Register();
  TOrvane http(nullptr);
  try {
    http.SetURL(url);
    http.StartSync();
  } catch (const orvane::unit::EInetError& e) {
    const Exception own{e.Message()};
    failure = own.what;
    return false;
  }
  const TOrvane::DWORD code = http.LastError();
  return registered == 1 && code == 0 && http.StatusCode() == 200;
}
