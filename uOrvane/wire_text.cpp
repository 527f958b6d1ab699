// The texts a request puts on the wire, checked before anything is sent.
#include "wire_text.h"

#include <algorithm>

#include "uOrvane.h"

bool HoldsZeroByte(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool HoldsControlByte(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char ch) {
    return ch != '\t' && IsControlByte(static_cast<unsigned char>(ch));
  });
}

bool HoldsLineBreakOrZeroByte(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void TOrvane::FailCheck(DWORD Code) {
  ::SetLastError(Code);
  INetCheck(0);
}

// Header lines are checked as the header block is built; the URL parts when they are set.
void TOrvane::RefuseUnsafeWireText() {
  bool unsafe = HoldsZeroByte(FMethod);
  for (int i = 0; i < FAcceptTypes->Count(); ++i) unsafe |= HoldsZeroByte(FAcceptTypes->Strings(i));
  for (const std::string* credential : {&FUserName, &FPassword, &FProxyUserName, &FProxyPassword}) {
    unsafe |= HoldsLineBreakOrZeroByte(*credential);
  }
  if (unsafe) FailCheck(ERROR_INVALID_PARAMETER);
}
