// TPersistent: an object whose state can be copied from another with Assign.
#pragma once

#include "vcl/object.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TPersistent : public TObject {
 public:
  // Copies source's state into this object. The default raises EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent& source);
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
