// Registered window classes, per module instance and case-insensitive name.
#pragma once

#include <windows.h>

#include <optional>

namespace orvane::windows {

// The procedure of a registered class; nullopt if (instance, name) names none. A name below
// 0x10000 is the class's atom. A null instance means the main program's module.
std::optional<WNDPROC> FindWindowClassProcedure(HINSTANCE instance, LPCSTR name);

}  // namespace orvane::windows
