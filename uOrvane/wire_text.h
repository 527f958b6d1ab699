// Checks on texts before the internet layer gets them: its functions take zero-terminated texts,
// so a zero byte inside one would silently cut what is sent.
#pragma once

#include <string_view>

// A byte below 0x20, or DEL: none stands in a URL or a header line as it is.
bool IsControlByte(unsigned char byte);
bool HoldsZeroByte(std::string_view text);
// A header line: control bytes other than the horizontal tab would change the request's framing.
bool HoldsControlByte(std::string_view line);
// A user name or password: a line break would end up inside a header line.
bool HoldsLineBreakOrZeroByte(std::string_view text);
