#include "vcl/object.h"

#include <typeinfo>

#include "demangle.h"
#include "vcl/classes_registry.h"

namespace orvane::vcl {

std::string TObject::ClassName() const {
  const std::type_info& type = typeid(*this);
  if (TComponentClass record = FindClassOf(type)) return record->name;
  return vcl_detail::UnqualifiedName(type);
}

void TObject::Free() {
  // Runs while the object is still whole, so overrides can use derived members.
  BeforeDestruction();
  delete this;
}

}  // namespace orvane::vcl
