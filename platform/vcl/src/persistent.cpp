#include "vcl/persistent.h"

#include "vcl/exception.h"

namespace orvane::vcl {

void TPersistent::Assign(const TPersistent& source) {
  throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

}  // namespace orvane::vcl
