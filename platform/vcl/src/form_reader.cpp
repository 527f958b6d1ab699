#include <limits>
#include <string>
#include <vector>

#include "case_insensitive.h"
#include "component_state_access.h"
#include "form_lexer.h"
#include "form_syntax.h"
#include "vcl/classes_registry.h"
#include "vcl/exception.h"
#include "vcl/form_file.h"

namespace {

using vcl_detail::FailAtLine;
using vcl_detail::SameText;
using vcl_detail::TFormObject;
using vcl_detail::TFormProperty;
using vcl_detail::TFormValue;

// One property assignment, checked and converted; an event holds its method until it is bound.
struct TAssignment {
  int line = 0;
  // Points into the class record's property list, as method does into its method list. Registering
  // the class again replaces those lists, so that must not happen between Check and Apply.
  const TPropertyInfo* property = nullptr;
  TPropertyValue value;
  // Set for events and null for other kinds; Assign uses it to choose between binding the method
  // and passing the value.
  const TMethodInfo* method = nullptr;
};

// What Apply needs for one object. For a child, a null existing means that a new component is
// created.
struct TObjectPlan {
  int line = 0;
  std::string name;
  TComponentClass record = nullptr;
  TComponent* existing = nullptr;  // an owned component of root that is read into
  std::vector<TAssignment> assignments;
};

class TFormReader {
 public:
  // Parsing happens during construction, so a syntax fault is raised before the root is looked at.
  TFormReader(std::string_view text, TComponent& root)
      : root_(root), tree_(vcl_detail::ParseFormText(text)) {}

  void Read() {
    Check();
    Apply();
  }

 private:
  // ---- checking: nothing is changed ----

  void Check() {
    // Looks up the dynamic type, so a registered base class is not enough. When called from a
    // constructor, that type is the class whose constructor is running, not the final derived one.
    rootClass_ = FindClassOf(typeid(root_));
    if (rootClass_ == nullptr) {
      FailAtLine(tree_.line, "the root's class " + root_.ClassName() + " is not registered");
    }
    if (!SameText(tree_.className, rootClass_->name)) {
      FailAtLine(tree_.line,
                 "the root object is a " + tree_.className + ", not a " + rootClass_->name);
    }
    CheckRootName();
    // Needs rootClass_, in which event methods are looked up. Child plans are then appended one by
    // one, because ChildPlan compares each name with the plans before it.
    rootPlan_ = Plan(tree_, rootClass_);
    for (const TFormObject& child : tree_.children) childPlans_.push_back(ChildPlan(child));
  }

  void CheckRootName() {
    // The comparison is exact, so a change of case alone counts as renaming. The owner's search
    // ignores case and may then return the root itself, which is no clash.
    if (tree_.name.empty() || tree_.name == root_.Name()) return;
    TComponent* owner = root_.Owner();
    TComponent* other = owner ? owner->FindComponent(tree_.name) : nullptr;
    if (other && other != &root_) {
      FailAtLine(tree_.line, "the root cannot be named " + tree_.name +
                                 ": its owner has a component of that name");
    }
  }

  TObjectPlan ChildPlan(const TFormObject& object) {
    TComponentClass record = FindClass(object.className);
    if (record == nullptr)
      FailAtLine(object.line, "class " + object.className + " is not registered");
    TObjectPlan plan = Plan(object, record);
    // A child without a name is never matched with an existing component, so each read creates a
    // new one.
    if (object.name.empty()) return plan;
    for (const TObjectPlan& earlier : childPlans_) {
      if (SameText(earlier.name, object.name)) {
        FailAtLine(object.line, "a component named " + object.name + " appears twice (line " +
                                    std::to_string(earlier.line) + ")");
      }
    }
    plan.existing = root_.FindComponent(object.name);
    // Reuse needs the very same registered class; a component of a derived class is refused as
    // well.
    if (plan.existing && FindClassOf(typeid(*plan.existing)) != record) {
      FailAtLine(object.line, object.name + " is already a " + plan.existing->ClassName() +
                                  ", not a " + object.className);
    }
    return plan;
  }

  TObjectPlan Plan(const TFormObject& object, TComponentClass record) {
    TObjectPlan plan;
    plan.line = object.line;
    plan.name = object.name;
    plan.record = record;
    for (const TFormProperty& property : object.properties) {
      plan.assignments.push_back(Assignment(property, *record));
    }
    return plan;
  }

  // Resolves one property against the object's class and converts its value by the property's
  // kind. A repeated property is not refused; its assignments run in text order, so the last one
  // stands.
  TAssignment Assignment(const TFormProperty& property, const TClassRecord& record) const {
    TAssignment assignment;
    assignment.line = property.line;
    assignment.property = record.FindProperty(property.name);
    if (assignment.property == nullptr) {
      FailAtLine(property.line, "class " + record.name + " has no property " + property.name);
    }
    const TPropertyInfo& info = *assignment.property;
    // The suffix and the kind must agree both ways: a string list needs .Strings, and no other
    // kind may have it.
    if (property.stringsSuffix != (info.kind == TPropertyKind::Strings)) {
      FailAtLine(property.line, property.stringsSuffix
                                    ? info.name + " is not a string list"
                                    : info.name + " is a string list, written as " + info.name +
                                          ".Strings = ( ... )");
    }
    if (info.kind == TPropertyKind::Event) {
      assignment.method = EventMethod(property);
    } else {
      assignment.value = Converted(property, info);
    }
    return assignment;
  }

  [[noreturn]] static void WrongKind(const TFormProperty& property, const std::string& wanted) {
    FailAtLine(property.line, "property " + property.name + " takes " + wanted);
  }

  static TPropertyValue Converted(const TFormProperty& property, const TPropertyInfo& info) {
    const TFormValue& value = property.value;
    switch (info.kind) {
      case TPropertyKind::Integer:
        if (value.type != TFormValue::TType::Integer) WrongKind(property, "an integer");
        // Accepts -2147483648 to 2147483647. A number the lexer clamped to 2^40 is still outside
        // the range, with either sign, so it is refused here and not cut to 32 bits.
        if (value.integer < std::numeric_limits<int32_t>::min() ||
            value.integer > std::numeric_limits<int32_t>::max()) {
          FailAtLine(property.line,
                     "the value of " + property.name + " is outside the 32-bit range");
        }
        return static_cast<int32_t>(value.integer);
      case TPropertyKind::Boolean:
        // Only the bare words count, in any case; the quoted string 'True' and the number 1 are
        // refused.
        if (value.type == TFormValue::TType::Identifier && SameText(value.text, "True"))
          return true;
        if (value.type == TFormValue::TType::Identifier && SameText(value.text, "False"))
          return false;
        // Does not return, so control cannot fall into the string case.
        WrongKind(property, "True or False");
      case TPropertyKind::String:
      case TPropertyKind::SecretString:
        if (value.type != TFormValue::TType::String) WrongKind(property, "a quoted string");
        return value.text;
      case TPropertyKind::Set:
        if (value.type != TFormValue::TType::Set) WrongKind(property, "a set such as [a, b]");
        return SetBits(property, info);
      case TPropertyKind::Strings:
        if (value.type != TFormValue::TType::List) WrongKind(property, "a list of strings in ( )");
        return value.items;
      case TPropertyKind::Event:
        break;
    }
    WrongKind(property, "a value of a kind the reader does not know");
  }

  // A member's bit is its index in setMembers. With members a, b, c the value [c, a] gives 4 + 1 =
  // 5; naming a member twice changes nothing. The index must stay below 32 for the shift, the
  // limit CheckedSetMembers enforces.
  static TSetBits SetBits(const TFormProperty& property, const TPropertyInfo& info) {
    TSetBits bits;
    for (const std::string& member : property.value.items) {
      size_t ordinal = 0;
      while (ordinal < info.setMembers.size() && !SameText(info.setMembers[ordinal], member)) {
        ++ordinal;
      }
      if (ordinal == info.setMembers.size()) {
        FailAtLine(property.line, member + " is not a member of the set " + property.name);
      }
      bits.bits |= uint32_t{1} << ordinal;
    }
    return bits;
  }

  // Event methods are looked up in the root's class even when the property belongs to a child,
  // matching the bind to root_ in Assign.
  const TMethodInfo* EventMethod(const TFormProperty& property) const {
    if (property.value.type != TFormValue::TType::Identifier) {
      WrongKind(property, "the name of a method of " + rootClass_->name);
    }
    const TMethodInfo* method = rootClass_->FindMethod(property.value.text);
    if (method == nullptr) {
      FailAtLine(property.line, rootClass_->name + " has no method " + property.value.text +
                                    " for " + property.name);
    }
    return method;
  }

  // ---- applying ----

  void Apply() {
    try {
      // The root is marked first, so it is also the first whose Loaded is called.
      StartReading(root_);
      if (!tree_.name.empty() && tree_.name != root_.Name()) {
        Guarded(tree_.line, "naming the root", [&] { root_.SetName(tree_.name); });
      }
      Assign(root_, rootPlan_);
      // Each child is created and filled before the next is created, so a setter cannot find a new
      // sibling that comes later in the text.
      for (const TObjectPlan& plan : childPlans_) Assign(Child(plan), plan);
    } catch (...) {
      // Clears both flags on the components marked so far, so that none is left looking as if a
      // read were in progress. Loaded is not called on this path.
      for (TComponent* component : read_) {
        TComponentStateAccess::Exclude(*component, csReading);
        TComponentStateAccess::Exclude(*component, csLoading);
      }
      throw;
    }
    // A separate pass, so that csReading is off everywhere before the first Loaded runs. csLoading
    // is left for TComponent::Loaded to clear.
    for (TComponent* component : read_) TComponentStateAccess::Exclude(*component, csReading);
    for (TComponent* component : read_) component->Loaded();
  }

  void StartReading(TComponent& component) {
    TComponentStateAccess::Include(component, csLoading);
    TComponentStateAccess::Include(component, csReading);
    read_.push_back(&component);
  }

  TComponent& Child(const TObjectPlan& plan) {
    TComponent* component = plan.existing;
    if (component == nullptr) {
      Guarded(plan.line, "creating a " + plan.record->name,
              [&] { component = plan.record->create(&root_); });
      Guarded(plan.line, "naming the component", [&] { component->SetName(plan.name); });
    }
    // A new child is marked only after it has been created and named, so its constructor and
    // SetName run without the loading flags, and a child that failed there is not in read_.
    StartReading(*component);
    return *component;
  }

  void Assign(TComponent& component, const TObjectPlan& plan) {
    for (const TAssignment& assignment : plan.assignments) {
      Guarded(assignment.line, "setting " + assignment.property->name, [&] {
        if (assignment.method) {
          assignment.property->set(component, assignment.method->bind(root_));
        } else {
          assignment.property->set(component, assignment.value);
        }
      });
    }
  }

  template <class F>
  static void Guarded(int line, const std::string& action, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      FailAtLine(line, action + " failed: " + e.what());
    }
  }

  TComponent& root_;
  TFormObject tree_;
  TComponentClass rootClass_ = nullptr;
  TObjectPlan rootPlan_;
  std::vector<TObjectPlan> childPlans_;
  // Components marked so far, in order. The pointers are used again at the end, so a setter must
  // not delete a component that has already been read.
  std::vector<TComponent*> read_;
};

}  // namespace

namespace orvane::vcl {

void ReadComponentRes(std::string_view text, TComponent* root) {
  if (root == nullptr) throw EReadError("Cannot read a form file without a root component");
  // A new reader for every call, since its plans and its list of read components only grow.
  TFormReader(text, *root).Read();
}

}  // namespace orvane::vcl
