#include "vcl/palette.h"

#include <algorithm>
#include <mutex>

#include "vcl/exception.h"

namespace {

struct TPage {
  std::string name;
  std::vector<TComponentClass> classes;
};

struct TPalette {
  std::mutex mutex;
  std::vector<TPage> pages;

  static TPalette& Instance() {
    static TPalette palette;
    return palette;
  }

  // Call with the mutex held; the pointer is good only until another page is added, which may move
  // the vector's elements.
  TPage* Find(const std::string& name) {
    auto it =
        std::find_if(pages.begin(), pages.end(), [&](const TPage& p) { return p.name == name; });
    return it != pages.end() ? &*it : nullptr;
  }
};

}  // namespace

namespace orvane::vcl {

void RegisterComponents(const std::string& page, std::initializer_list<TComponentClass> classes) {
  if (page.empty()) throw EComponentError("RegisterComponents: the palette page name is empty");
  // All classes are checked before anything is stored, so a null one leaves the palette unchanged.
  for (TComponentClass record : classes) {
    if (record == nullptr) {
      throw EComponentError("RegisterComponents: a class for page " + page + " is not registered");
    }
  }
  TPalette& palette = TPalette::Instance();
  std::lock_guard lock(palette.mutex);
  TPage* target = palette.Find(page);
  if (target == nullptr) target = &palette.pages.emplace_back(TPage{page, {}});
  for (TComponentClass record : classes) {
    // Registering a class again on the same page has no effect.
    if (std::find(target->classes.begin(), target->classes.end(), record) ==
        target->classes.end()) {
      target->classes.push_back(record);
    }
  }
}

std::vector<std::string> PalettePages() {
  TPalette& palette = TPalette::Instance();
  std::lock_guard lock(palette.mutex);
  std::vector<std::string> names;
  for (const TPage& page : palette.pages) names.push_back(page.name);
  return names;
}

std::vector<std::string> PaletteClasses(const std::string& page) {
  TPalette& palette = TPalette::Instance();
  std::lock_guard lock(palette.mutex);
  std::vector<std::string> names;
  // An unknown page gives an empty list, not an error.
  if (const TPage* found = palette.Find(page)) {
    for (TComponentClass record : found->classes) names.push_back(record->name);
  }
  return names;
}

}  // namespace orvane::vcl
