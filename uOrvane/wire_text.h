// Checks on texts before the internet layer gets them: its functions take zero-terminated texts,
// so a zero byte inside one would silently cut what is sent.
#pragma once

#include <string_view>

bool HoldsZeroByte(std::string_view text);
// A header line: control bytes other than the horizontal tab would change the request's framing.
bool HoldsControlByte(std::string_view line);
// A user name or password: a line break would end up inside a header line.
bool HoldsLineBreakOrZeroByte(std::string_view text);
