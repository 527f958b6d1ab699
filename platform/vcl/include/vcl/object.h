// TObject: the root of the framework's classes.
#pragma once

#include <string>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The name registered for the dynamic type with RegisterClass, else the C++ class name without
  // its namespaces.
  std::string ClassName() const;

  // Runs BeforeDestruction (a component marks itself destroying), then deletes the object.
  // The object must have been created with new. Use FreeAndNil for a pointer that may be null.
  void Free();

 protected:
  // Called by Free before the destructor runs.
  virtual void BeforeDestruction() {}
};

// Frees the object (if any) and sets the pointer to nullptr before the object is destroyed.
template <class T>
void FreeAndNil(T*& object) {
  T* doomed = object;
  object = nullptr;
  if (doomed) doomed->Free();
}

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
