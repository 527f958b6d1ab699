// TComponent: an object with an owner, a list of owned components, a name and a state; and the
// control classes that serve as owners (TControl, TWinControl, TGraphicControl, TForm).
//
// Ownership: a component created with an owner is inserted into the owner's list; destroying the
// owner destroys what it owns (each owned component is marked destroying before it is deleted).
// Deleting an owned component directly removes it from its owner's list.
//
// Writers of derived classes: a derived class's destructor must call Destroying() as its first
// act, so that csDestroying holds before any part of the object is torn down, whether it is
// destroyed by delete, Free() or its owner. (Free() and the owner also mark it before the
// destructor runs; delete alone does not.)
//
// A component and its owner are used from one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "vcl/persistent.h"
#include "vcl/set.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups
};
using TComponentState = TSet<TComponentStateFlag>;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index outside 0..ComponentCount()-1.
  TComponent* Components(int i) const;

  const std::string& Name() const { return FName; }
  // An empty name or an identifier ([A-Za-z_][A-Za-z0-9_]*) not used by another component of the
  // same owner (compared without regard to case); else EComponentError.
  void SetName(const std::string& name);
  // The owned component of that name (compared without regard to case), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

  TComponentState ComponentState() const { return FComponentState; }
  // Sets csDestroying on this component and on every component it owns, recursively. Idempotent.
  void Destroying();
  void SetDesigning(bool value, bool setChildren = true);
  // Called after the component has been read from a form file; clears csLoading.
  virtual void Loaded();

 protected:
  void BeforeDestruction() override { Destroying(); }
  void IncludeState(TComponentStateFlag flag) { FComponentState.Include(flag); }
  void ExcludeState(TComponentStateFlag flag) { FComponentState.Exclude(flag); }
  // Destroys the owned components now (the base destructor does it otherwise, after the derived
  // parts are gone). Each is marked destroying before it is deleted.
  void DestroyComponents();

 private:
  friend class TComponentStateAccess;  // lets the form-file reader mark loading and reading

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::string FName;
  TComponentState FComponentState;
};

class TControl : public TComponent {
 public:
  using TComponent::TComponent;
};

// A control with a window of its own; a component whose owner is one takes it as a windowed owner.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
};

// A control without a window of its own.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

class TForm : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { FCaption = caption; }

 private:
  std::string FCaption;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
