/*
 * Holds one process-wide switch, off until SetProcessDecoding accepts a value, as an atomic that
 * needs no lock.
 */
#include "decoding.h"

#include <atomic>
#include <cstring>

#include "wininet.h"

namespace wininet {
namespace {

std::atomic<bool> process_decoding = false;

}  // namespace

DWORD SetProcessDecoding(const void* buffer, DWORD length) {
  if (buffer == nullptr || length != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  DWORD value = 0;
  // Copied bytewise, since an untyped buffer may not be aligned for a DWORD.
  std::memcpy(&value, buffer, sizeof value);
  if (value != FALSE && value != TRUE) return ERROR_INVALID_PARAMETER;
  process_decoding = value == TRUE;
  return ERROR_SUCCESS;
}

bool DecodesBodies() {
  return process_decoding;
}

}  // namespace wininet
