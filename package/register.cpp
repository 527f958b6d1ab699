// Design-time registration of the package's component.
#include <vcl/classes_registry.h>
#include <vcl/palette.h>

#include <uOrvane/uOrvane.h>

namespace orvane::unit {

void Register() {
  RegisterComponents("Samples", {ClassOf<TOrvane>()});
}

}  // namespace orvane::unit
