/*
 * Keeps two process-wide settings, a list of resolve entries and an address family, behind one
 * mutex. SetProcessNameOption checks the caller's buffer before it takes the mutex and changes one
 * of them. ProcessNameOverrides returns a copy made under the same mutex, so a reader holds a
 * consistent snapshot that later changes do not reach.
 */
#include "name_overrides.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include <wininet.h>

#include "headers.h"

namespace wininet {
namespace {

std::mutex settings_mutex;
NameOverrides settings;  // guarded by settings_mutex

DWORD AddEntry(const void* buffer, DWORD length) {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  // The text ends at the first NUL or at length, so a terminator counted in length is not kept.
  const std::string_view text(static_cast<const char*>(buffer),
                              strnlen(static_cast<const char*>(buffer), length));
  const size_t host_end = text.find(':');
  const size_t port_end =
      host_end == std::string_view::npos ? host_end : text.find(':', host_end + 1);
  if (host_end == 0 || port_end == std::string_view::npos || port_end + 1 >= text.size() ||
      HasControlByte(text)) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::lock_guard lock(settings_mutex);
  settings.entries.emplace_back(text);
  return ERROR_SUCCESS;
}

DWORD SetFamily(const void* buffer, DWORD length) {
  if (buffer == nullptr || length != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  DWORD family = 0;
  std::memcpy(&family, buffer, sizeof family);
  const long value = family == 0   ? CURL_IPRESOLVE_WHATEVER
                     : family == 4 ? CURL_IPRESOLVE_V4
                     : family == 6 ? CURL_IPRESOLVE_V6
                                   : -1;
  if (value < 0) return ERROR_INVALID_PARAMETER;
  const std::lock_guard lock(settings_mutex);
  settings.ip_resolve = value;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD SetProcessNameOption(DWORD option, const void* buffer, DWORD length) {
  return option == INTERNET_OPTION_RESOLVE_HOST ? AddEntry(buffer, length)
                                                : SetFamily(buffer, length);
}

NameOverrides ProcessNameOverrides() {
  const std::lock_guard lock(settings_mutex);
  return settings;
}

}  // namespace wininet
