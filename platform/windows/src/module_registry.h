// Modules by name and their message tables.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::windows {

// Safe to use from static initialisers of any library: it is made on first use and never
// destroyed. Modules are never removed, so a module handle stays valid for the process's life.
class ModuleRegistry {
 public:
  static ModuleRegistry& Instance();

  // Registering a name again replaces its table and keeps its handle.
  HMODULE Register(LPCSTR name, const MESSAGE_TABLE_ENTRY* entries, DWORD count);
  // nullptr names the main program's module; nullptr is returned for an unknown name.
  HMODULE Find(LPCSTR name) const;

  enum class Lookup { kFound, kNoModule, kNoMessage };
  // nullptr module means the main program's.
  Lookup FindText(HMODULE module, DWORD messageId, std::string& text) const;

 private:
  struct Module {
    std::map<DWORD, std::string> texts;
  };

  ModuleRegistry();
  static HMODULE HandleOf(const Module& module);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Module>> byName_;
  std::unordered_map<HMODULE, const Module*> byHandle_;
  Module main_;
};

}  // namespace orvane::windows
