// -J: the file name a response's Content-Disposition line gives, for -O.
#pragma once

#include <optional>
#include <string>

// The filename parameter of a Content-Disposition value (quoted or not), without any folders it
// names, as curl takes it; nothing when there is none or it is empty.
std::optional<std::string> DispositionFileName(const std::string& value);
