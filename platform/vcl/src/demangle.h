// Readable C++ names of types, for ClassName and messages.
#pragma once

#include <string>
#include <typeinfo>

namespace vcl_detail {

std::string Demangled(const std::type_info& type);
// The class's own name: the demangled name without the namespaces it is declared in
// ("orvane::vcl::TComponent" gives "TComponent"); a template's arguments keep theirs.
std::string UnqualifiedName(const std::type_info& type);

}  // namespace vcl_detail
