// Readable C++ names of types, for ClassName and messages.
#pragma once

#include <string>
#include <typeinfo>

namespace vcl_detail {

std::string Demangled(const std::type_info& type);

}  // namespace vcl_detail
