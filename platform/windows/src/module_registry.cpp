/*
 * Finds modules by name and message texts by module handle. A handle is the address of its Module,
 * which stays fixed when the maps grow because byName_ owns each registered module through a
 * unique_ptr. byHandle_ only points to them, and also to main_, which has no entry by name. The
 * mutex guards both maps and the texts.
 */
#include "module_registry.h"

#include <cctype>
#include <string_view>

namespace orvane::windows {

namespace {

// Names compare case-insensitively, and a name without an extension means a ".dll".
std::string CanonicalName(std::string_view name) {
  std::string canonical;
  // tolower is undefined for negative values, hence the cast to unsigned char. "Report" becomes
  // "report.dll" and "Tool.EXE" becomes "tool.exe".
  for (char c : name) canonical += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (canonical.find('.') == std::string::npos) canonical += ".dll";
  return canonical;
}

}  // namespace

ModuleRegistry& ModuleRegistry::Instance() {
  static auto* registry = new ModuleRegistry;
  return *registry;
}

ModuleRegistry::ModuleRegistry() {
  byHandle_.emplace(HandleOf(main_), &main_);
}

HMODULE ModuleRegistry::HandleOf(const Module& module) {
  return reinterpret_cast<HMODULE>(const_cast<Module*>(&module));
}

HMODULE ModuleRegistry::Register(LPCSTR name, const MESSAGE_TABLE_ENTRY* entries, DWORD count) {
  // Built before the lock and moved in whole, so a lookup sees the old table or the new one, not a
  // mixture. If an id occurs twice, the later text wins.
  std::map<DWORD, std::string> texts;
  for (DWORD i = 0; i < count; ++i) {
    texts[entries[i].dwMessageId] = entries[i].lpszText ? entries[i].lpszText : "";
  }
  std::lock_guard lock(mutex_);
  auto& module = byName_[CanonicalName(name)];
  if (!module) {
    module = std::make_unique<Module>();
    byHandle_.emplace(HandleOf(*module), module.get());
  }
  module->texts = std::move(texts);
  return HandleOf(*module);
}

HMODULE ModuleRegistry::Find(LPCSTR name) const {
  // The address of main_ is fixed, so no lock is needed.
  if (!name) return HandleOf(main_);
  std::lock_guard lock(mutex_);
  auto found = byName_.find(CanonicalName(name));
  return found == byName_.end() ? nullptr : HandleOf(*found->second);
}

ModuleRegistry::Lookup ModuleRegistry::FindText(HMODULE module, DWORD messageId,
                                                std::string& text) const {
  std::lock_guard lock(mutex_);
  // The handle is only compared as a key and not dereferenced, so a stray value ends in kNoModule.
  auto found = byHandle_.find(module ? module : HandleOf(main_));
  if (found == byHandle_.end()) return Lookup::kNoModule;
  auto entry = found->second->texts.find(messageId);
  if (entry == found->second->texts.end()) return Lookup::kNoMessage;
  // Copied under the lock, since Register may replace the table right after.
  text = entry->second;
  return Lookup::kFound;
}

}  // namespace orvane::windows
