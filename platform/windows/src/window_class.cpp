// RegisterClassA, UnregisterClassA and GetClassInfoA.
#include "window_class.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace orvane::windows {
namespace {

struct WindowClass {
  WNDCLASSA record;
  ATOM atom;
  // Own copy of the text, empty if the caller gave none. The pointer inside record is still the
  // caller's and is replaced on lookup.
  std::string menuName;
};

using ClassKey = std::pair<HINSTANCE, std::string>;

// Classes keyed by module and lower-case name. The public methods take mutex_, which is separate
// from StateMutex; FindLocked and NextAtom expect it to be held already and must not lock it
// again.
class ClassRegistry {
 public:
  static ClassRegistry& Instance() {
    static auto* registry = new ClassRegistry;  // classes are registered from static initialisers
    return *registry;
  }

  ATOM Register(const WNDCLASSA& record) {
    std::lock_guard lock(mutex_);
    ClassKey key = Key(record.hInstance, record.lpszClassName);
    // Checked before NextAtom, so a refused duplicate uses up no atom.
    if (FindLocked(key.first, record.lpszClassName) != classes_.end()) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    WindowClass entry{record, NextAtom(), record.lpszMenuName ? record.lpszMenuName : ""};
    entry.record.hInstance = key.first;
    entry.record.lpszClassName = nullptr;  // filled from the caller's name on lookup
    const ATOM atom = entry.atom;
    // Key and entry are moved from here, so the module and the atom have to be read before this
    // line.
    classes_.emplace(std::move(key), std::move(entry));
    return atom;
  }

  bool Unregister(HINSTANCE instance, LPCSTR name) {
    std::lock_guard lock(mutex_);
    auto found = FindLocked(Normalised(instance), name);
    if (found == classes_.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return false;
    }
    // Existing windows keep working: each holds its own copy of the procedure, taken when it was
    // created.
    classes_.erase(found);
    return true;
  }

  std::optional<WNDCLASSA> Find(HINSTANCE instance, LPCSTR name) {
    std::lock_guard lock(mutex_);
    auto found = FindLocked(Normalised(instance), name);
    if (found == classes_.end()) return std::nullopt;
    WNDCLASSA record = found->second.record;
    // Points into the stored entry, so the text lasts only as long as the class stays registered.
    // An empty name comes back as nullptr.
    record.lpszMenuName = found->second.menuName.empty() ? nullptr : found->second.menuName.c_str();
    return record;
  }

 private:
  static bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

  // Null and the main module's handle must give the same key, or a class registered with one would
  // not be found with the other.
  static HINSTANCE Normalised(HINSTANCE instance) {
    return instance ? instance : GetModuleHandleA(nullptr);
  }

  // Needs real text, not an atom. "Button" and "BUTTON" both give "button". The cast to unsigned
  // char matters because tolower is undefined for negative values other than EOF.
  static ClassKey Key(HINSTANCE instance, LPCSTR name) {
    std::string lower;
    for (const char* c = name; *c; ++c) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return {Normalised(instance), std::move(lower)};
  }

  // Accepts text or an atom. Text goes through the map's key; an atom such as 0xC001 is not part
  // of the key, so the entries are scanned one by one.
  std::map<ClassKey, WindowClass>::iterator FindLocked(HINSTANCE instance, LPCSTR name) {
    if (!IsAtom(name)) return classes_.find(Key(instance, name));
    const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
      // Compares the module as given, so callers pass a normalised one; a null instance would
      // match nothing here.
      if (it->first.first == instance && it->second.atom == atom) return it;
    }
    return classes_.end();
  }

  ATOM NextAtom() {
    // Application atoms live in 0xC000..0xFFFF; wrapping after 16k registrations is harmless
    // unless that many classes exist at once.
    const ATOM atom = nextAtom_;
    nextAtom_ = nextAtom_ == 0xFFFF ? 0xC000 : nextAtom_ + 1;
    return atom;
  }

  std::mutex mutex_;
  std::map<ClassKey, WindowClass> classes_;
  ATOM nextAtom_ = 0xC000;
};

}  // namespace

std::optional<WNDPROC> FindWindowClassProcedure(HINSTANCE instance, LPCSTR name) {
  if (!name) return std::nullopt;
  auto record = ClassRegistry::Instance().Find(instance, name);
  if (!record) return std::nullopt;
  return record->lpfnWndProc;
}

}  // namespace orvane::windows

namespace orvane::win {

using orvane::windows::ClassRegistry;

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) {
  // A name below 0x10000 is refused because lookups read such a pointer as an atom, and Register
  // reads the name as text.
  if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
      reinterpret_cast<uintptr_t>(lpWndClass->lpszClassName) < 0x10000 ||
      !*lpWndClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return ClassRegistry::Instance().Register(*lpWndClass);
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  if (!lpClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ClassRegistry::Instance().Unregister(hInstance, lpClassName) ? TRUE : FALSE;
}

BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
  if (!lpClassName || !lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto record = ClassRegistry::Instance().Find(hInstance, lpClassName);
  if (!record) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpWndClass = *record;
  // Stored records carry no class name, so the caller gets its own argument back, which may be an
  // atom.
  lpWndClass->lpszClassName = lpClassName;
  return TRUE;
}

}  // namespace orvane::win
