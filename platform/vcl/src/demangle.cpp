#include "demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace vcl_detail {

std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string UnqualifiedName(const std::type_info& type) {
  const std::string name = Demangled(type);
  const size_t arguments = name.find('<');
  const size_t scope = name.rfind("::", arguments);
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace vcl_detail
