// Lets the form-file code mark components as loading, reading or writing.
#pragma once

#include "vcl/component.h"

namespace orvane::vcl {

class TComponentStateAccess {
 public:
  static void Include(TComponent& component, TComponentStateFlag flag) {
    component.FComponentState.Include(flag);
  }
  static void Exclude(TComponent& component, TComponentStateFlag flag) {
    component.FComponentState.Exclude(flag);
  }
};

}  // namespace orvane::vcl
