// TPersistent: an object whose state can be copied from another with Assign.
#pragma once

#include "vcl/object.h"

class TPersistent : public TObject {
 public:
  // Copies source's state into this object. The default raises EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent& source);
};
