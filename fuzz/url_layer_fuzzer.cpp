// The internet layer's URL functions on arbitrary text: InternetCrackUrlA (parts copied into
// buffers of a chosen size, decoded or not, or located in the caller's text) and
// InternetCombineUrlA (its size contract: a refusal names the size that then fits).
//
// Input: one byte of options, one byte of buffer size, then the text. The crack sees the whole
// text (its length given, no terminator); the combine splits it at the first newline into base
// and relative URL.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <wininet.h>

namespace {

constexpr DWORD kCombineFlags[] = {0, ICU_ENCODE_SPACES_ONLY, ICU_NO_ENCODE, ICU_DECODE,
                                   ICU_BROWSER_MODE | ICU_NO_META};

void Require(bool holds) {
  if (!holds) std::abort();
}

// A located part must lie inside the text it was found in.
void RequireWithin(LPCSTR part, DWORD length, std::string_view text) {
  if (part == nullptr) return;
  Require(part >= text.data() && part + length <= text.data() + text.size());
}

void CrackIntoBuffers(std::string_view text, bool decode, DWORD size) {
  auto buffers = std::make_unique<char[]>(6 * static_cast<size_t>(size) + 1);
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  LPSTR* pointers[] = {&parts.lpszScheme,   &parts.lpszHostName, &parts.lpszUserName,
                       &parts.lpszPassword, &parts.lpszUrlPath,  &parts.lpszExtraInfo};
  DWORD* lengths[] = {&parts.dwSchemeLength,   &parts.dwHostNameLength, &parts.dwUserNameLength,
                      &parts.dwPasswordLength, &parts.dwUrlPathLength,  &parts.dwExtraInfoLength};
  for (int i = 0; i < 6; ++i) {
    *pointers[i] = buffers.get() + i * size;
    *lengths[i] = size;
  }
  const BOOL cracked = InternetCrackUrlA(text.data(), static_cast<DWORD>(text.size()),
                                         decode ? ICU_DECODE : 0, &parts);
  if (!cracked) return;
  for (int i = 0; i < 6; ++i) {
    // A decoded %00 stays in the part, so the length may pass a NUL; the terminator follows it.
    Require(*lengths[i] < size && (*pointers[i])[*lengths[i]] == '\0');
  }
}

void CrackInPlace(std::string_view text) {
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = 1;
  parts.dwPasswordLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlA(text.data(), static_cast<DWORD>(text.size()), 0, &parts)) return;
  RequireWithin(parts.lpszScheme, parts.dwSchemeLength, text);
  RequireWithin(parts.lpszHostName, parts.dwHostNameLength, text);
  RequireWithin(parts.lpszUserName, parts.dwUserNameLength, text);
  RequireWithin(parts.lpszPassword, parts.dwPasswordLength, text);
  RequireWithin(parts.lpszUrlPath, parts.dwUrlPathLength, text);
  RequireWithin(parts.lpszExtraInfo, parts.dwExtraInfoLength, text);
}

void Combine(const std::string& base, const std::string& relative, DWORD flags, DWORD size) {
  auto buffer = std::make_unique<char[]>(size + 1);
  DWORD length = size;
  if (InternetCombineUrlA(base.c_str(), relative.c_str(), buffer.get(), &length, flags)) {
    Require(length < size && std::strlen(buffer.get()) == length);
    return;
  }
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
  Require(length > size);
  const DWORD needed = length;
  auto fitting = std::make_unique<char[]>(needed);
  Require(InternetCombineUrlA(base.c_str(), relative.c_str(), fitting.get(), &length, flags));
  Require(length + 1 == needed && std::strlen(fitting.get()) == length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const DWORD buffer_size = data[1] + 1u;
  // An exact copy without a terminator, so a read past the given length is caught.
  const size_t text_size = size - 2;
  auto text_copy = std::make_unique<char[]>(text_size > 0 ? text_size : 1);
  std::memcpy(text_copy.get(), data + 2, text_size);
  const std::string_view text(text_copy.get(), text_size);

  if (!text.empty()) {
    CrackIntoBuffers(text, (options & 1) != 0, buffer_size);
    CrackInPlace(text);
  }

  const std::string whole(text.substr(0, text.find('\0')));
  const size_t newline = whole.find('\n');
  const std::string base = whole.substr(0, newline);
  const std::string relative = newline == std::string::npos ? "" : whole.substr(newline + 1);
  const DWORD flags = kCombineFlags[(options >> 1) % std::size(kCombineFlags)];
  Combine(base, relative, flags, buffer_size);
  return 0;
}
