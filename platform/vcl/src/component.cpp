#include "vcl/component.h"

#include <algorithm>

#include "case_insensitive.h"
#include "vcl/exception.h"

namespace {

bool IsIdentifier(const std::string& name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); });
}

}  // namespace

namespace orvane::vcl {

// The designing flag is taken from the owner once, here; later changes reach existing components
// through SetDesigning.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner == nullptr) return;
  if (AOwner->ComponentState().Contains(csDesigning)) FComponentState.Include(csDesigning);
  AOwner->InsertComponent(this);
}

// The whole subtree is marked before the first component is deleted, so destructors can see that
// their siblings are going too. Leaving the owner's list comes last.
TComponent::~TComponent() {
  Destroying();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) {
    throw EListError("Component index out of bounds (" + std::to_string(i) + ")");
  }
  return FComponents[static_cast<size_t>(i)];
}

void TComponent::SetName(const std::string& name) {
  if (name == FName) return;
  if (!name.empty() && !IsIdentifier(name)) {
    throw EComponentError("'" + name + "' is not a valid component name");
  }
  if (!name.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(name);
    // The search ignores case, so it can find this component itself; that lets Button1 be renamed
    // to BUTTON1.
    if (other && other != this) {
      throw EComponentError("A component named " + name + " already exists");
    }
  }
  FName = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* component : FComponents) {
    if (vcl_detail::SameText(component->FName, name)) return component;
  }
  return nullptr;
}

void TComponent::Destroying() {
  // Stops a second walk of a subtree that is already marked.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* component : FComponents) component->Destroying();
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  if (value) {
    FComponentState.Include(csDesigning);
  } else {
    FComponentState.Exclude(csDesigning);
  }
  if (!setChildren) return;
  for (TComponent* component : FComponents) component->SetDesigning(value, true);
}

void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

void TComponent::InsertComponent(TComponent* component) {
  component->FOwner = this;
  FComponents.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it != FComponents.end()) FComponents.erase(it);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Last first, each removed from the list by its own destructor.
  while (!FComponents.empty()) {
    TComponent* component = FComponents.back();
    // Marks a component that was inserted after the owner's own marking pass, before its
    // destructor starts.
    component->Destroying();
    delete component;
  }
}

}  // namespace orvane::vcl
