// GetModuleHandleA, RegisterModuleMessageTable and FormatMessageA over module message tables.
#include <windows.h>

#include <cstring>
#include <string>

#include "module_registry.h"

namespace orvane::win {

using orvane::windows::ModuleRegistry;

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  HMODULE module = ModuleRegistry::Instance().Find(lpModuleName);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

HMODULE RegisterModuleMessageTable(LPCSTR lpModuleName, const MESSAGE_TABLE_ENTRY* lpEntries,
                                   DWORD nEntries) {
  // A null lpEntries is accepted when nEntries is 0, which registers an empty table.
  if (!lpModuleName || (nEntries > 0 && !lpEntries)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ModuleRegistry::Instance().Register(lpModuleName, lpEntries, nEntries);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD /*dwLanguageId*/,
                     LPSTR lpBuffer, DWORD nSize, void* /*Arguments*/) {
  // Only module tables exist; their texts are copied as they are, inserts included.
  if ((dwFlags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_HMODULE || !lpBuffer) {
    // FORMAT_MESSAGE_IGNORE_INSERTS is optional, but FORMAT_MESSAGE_FROM_HMODULE must be the only
    // other flag; adding FORMAT_MESSAGE_FROM_SYSTEM, for one, ends here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  HMODULE module = static_cast<HMODULE>(const_cast<void*>(lpSource));
  // The text is copied into a local string, so registering the module again meanwhile cannot
  // change it during the copy below.
  switch (ModuleRegistry::Instance().FindText(module, dwMessageId, text)) {
    case ModuleRegistry::Lookup::kNoModule:
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    case ModuleRegistry::Lookup::kNoMessage:
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    case ModuleRegistry::Lookup::kFound:
      break;
  }
  // Equal sizes fail too, because the terminator needs room: a text of 5 characters needs nSize 6.
  // The buffer is left untouched.
  if (text.size() >= nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
  // The terminator is not counted, so an empty text also returns 0.
  return static_cast<DWORD>(text.size());
}

}  // namespace orvane::win
