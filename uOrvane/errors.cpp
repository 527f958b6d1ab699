// The check after every guarded library call, LastError, OnError and the error messages.
#include <algorithm>
#include <array>

#include <vcl/format.h>
#include "uOrvane.h"

namespace {

constexpr DWORD MessageBufferSize = 257;
constexpr DWORD ResponseBufferSize = 4097;
constexpr char WininetModuleName[] = "wininet.dll";

// The library's last response: its error number and text, inside a buffer of fixed size.
std::string LastResponseText(DWORD& error) {
  std::array<char, ResponseBufferSize> response{};
  DWORD length = ResponseBufferSize;
  error = 0;
  InternetGetLastResponseInfoA(&error, response.data(), &length);
  // The library may report a length larger than the buffer when the text does not fit; the clamp
  // keeps the terminator at index 4096 or below.
  response[std::min<DWORD>(length, ResponseBufferSize - 1)] = '\0';
  return response.data();
}

}  // namespace

void TOrvane::INetCheck(intptr_t Value) {
  // Read first, before any later call can overwrite the thread's error code. The SetLastError
  // calls below are the member, not the system function.
  const DWORD code = ::GetLastError();
  SetLastError(0);
  if (Value != 0) return;
  SetLastError(code);
  // Tests FLastError, not code: OnError has run by now, and the value it leaves there decides
  // whether an exception is thrown and with which message.
  if (FLastError == ERROR_SUCCESS || FLastError == ERROR_IO_PENDING) return;
  FFailureReported = true;
  throw EInetError(FormatMessage(FLastError));
}

void TOrvane::SetLastError(DWORD Value) {
  FLastError = Value;
  if (Value != ERROR_SUCCESS && Value != ERROR_IO_PENDING) {
    // Taken before OnError is delivered, so the handler runs with FLastError and this account
    // already in place.
    KeepFailureAccount();
  } else {
    FFailureDetail = INTERNET_FAILURE_UNSPECIFIED;
  }
  if (Value != ERROR_SUCCESS && Value != ERROR_IO_PENDING && FOnError.Assigned()) {
    Synchronize(FOnError);
  }
}

std::string TOrvane::FormatMessage(DWORD Code) {
  std::array<char, MessageBufferSize> buffer{};
  // A code without a message leaves the zeroed buffer as it is, which gives an empty text.
  FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleA(WininetModuleName), Code, 0,
                 buffer.data(), MessageBufferSize - 1, nullptr);
  std::string text = buffer.data();
  if (Code != ERROR_INTERNET_EXTENDED_ERROR) return text;
  DWORD error = 0;
  const std::string response = LastResponseText(error);
  return Format("%s\r\nExtended error:%d - %s\r\n", {text, static_cast<int32_t>(error), response});
}
