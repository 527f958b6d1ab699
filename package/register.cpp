// Design-time registration of the package's component.
#include <vcl/classes_registry.h>
#include <vcl/palette.h>

#include <uOrvane/uOrvane.h>

void Register() {
  RegisterComponents("Samples", {ClassOf<TOrvane>()});
}
