// The class registry: for each registered component class, its name, a factory and its published
// property list (the one description of what a form file holds for the class), and, for a class
// used as the root of a form file, the methods that events may be bound to by name.
//
//   RegisterClass<TMyComponent>("TMyComponent",
//       TPublished<TMyComponent>()
//           .Integer("Port", &TMyComponent::Port, &TMyComponent::SetPort, 80)
//           .String("URL", &TMyComponent::URL, &TMyComponent::SetURL)
//           .Event("OnDone", &TMyComponent::OnDone, &TMyComponent::SetOnDone));
//   RegisterFormMethods<TMyForm>(TMethods<TMyForm>().Method("Done", &TMyForm::Done));
//
// Register at start-up, before any form file is read or written and before other threads look
// classes up; registering again replaces a class's entry (its TComponentClass stays valid).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "vcl/component.h"
#include "vcl/notify_event.h"
#include "vcl/set.h"
#include "vcl/strings.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

enum class TPropertyKind { Integer, Boolean, String, SecretString, Set, Strings, Event };

struct TSetBits {
  uint32_t bits = 0;
  friend bool operator==(TSetBits, TSetBits) = default;
};

// A property value of any kind: Integer int32_t, Boolean bool, String and SecretString
// std::string, Set TSetBits, Strings the lines, Event TNotifyEvent.
using TPropertyValue =
    std::variant<int32_t, bool, std::string, TSetBits, std::vector<std::string>, TNotifyEvent>;

struct TPropertyInfo {
  std::string name;
  TPropertyKind kind;
  std::optional<int32_t> integerDefault;
  std::optional<bool> booleanDefault;
  std::vector<std::string> setMembers;  // a Set's member names, by ordinal
  std::function<TPropertyValue(const TComponent&)> get;
  std::function<void(TComponent&, const TPropertyValue&)> set;
  std::function<std::string(const std::string&)> writeFilter;  // String: the text written
};

struct TMethodInfo {
  std::string name;
  std::function<TNotifyEvent(TComponent& root)> bind;  // the method bound to root
};

struct TClassRecord {
  std::string name;  // empty while only methods are registered for the type
  std::function<TComponent*(TComponent* owner)> create;
  std::vector<TPropertyInfo> published;
  std::vector<TMethodInfo> methods;

  // Look-ups compare names without regard to case; nullptr when there is none.
  const TPropertyInfo* FindProperty(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;
};

// A registered class; records live as long as the process.
using TComponentClass = const TClassRecord*;

}  // namespace vcl

// What the templates below call; not for applications.
namespace ORVANE_API detail {
using namespace vcl;

void RegisterClassRecord(const std::type_info& type, std::string className,
                         std::function<TComponent*(TComponent*)> create,
                         std::vector<TPropertyInfo> published);
void RegisterMethodList(const std::type_info& type, std::vector<TMethodInfo> methods);
// The record of a type registered with RegisterClass; else EClassNotFound.
TComponentClass RequireClass(const std::type_info& type);
std::vector<std::string> CheckedSetMembers(std::string_view property,
                                           std::vector<std::string> members);

template <class T>
const T& As(const TComponent& component) {
  return dynamic_cast<const T&>(component);
}
template <class T>
T& As(TComponent& component) {
  return dynamic_cast<T&>(component);
}
}  // namespace detail

namespace ORVANE_API vcl {

// The record registered for the exact dynamic type of object, or nullptr.
TComponentClass FindClassOf(const std::type_info& type);
// The record of the class registered under that name (without regard to case), or nullptr.
TComponentClass FindClass(std::string_view className);
// The record of T; raises EClassNotFound when T is not registered.
template <class T>
TComponentClass ClassOf() {
  return detail::RequireClass(typeid(T));
}

// Builder of T's published list, in declaration order. Getters are invoked on const T&, setters
// on T& with the value.
template <class T>
class TPublished {
 public:
  template <class G, class S>
  TPublished& Integer(std::string name, G get, S set, std::optional<int32_t> declaredDefault = {}) {
    TPropertyInfo& info = Add(std::move(name), TPropertyKind::Integer);
    info.integerDefault = declaredDefault;
    info.get = [get](const TComponent& c) -> TPropertyValue {
      return static_cast<int32_t>(std::invoke(get, detail::As<T>(c)));
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      std::invoke(set, detail::As<T>(c), std::get<int32_t>(v));
    };
    return *this;
  }

  template <class G, class S>
  TPublished& Boolean(std::string name, G get, S set, std::optional<bool> declaredDefault = {}) {
    TPropertyInfo& info = Add(std::move(name), TPropertyKind::Boolean);
    info.booleanDefault = declaredDefault;
    info.get = [get](const TComponent& c) -> TPropertyValue {
      return static_cast<bool>(std::invoke(get, detail::As<T>(c)));
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      std::invoke(set, detail::As<T>(c), std::get<bool>(v));
    };
    return *this;
  }

  template <class G, class S>
  TPublished& String(std::string name, G get, S set) {
    AddString(std::move(name), TPropertyKind::String, get, set);
    return *this;
  }

  // writeFilter maps the value to the text written (for instance a URL without its password).
  template <class G, class S, class W>
  TPublished& String(std::string name, G get, S set, W writeFilter) {
    TPropertyInfo& info = AddString(std::move(name), TPropertyKind::String, get, set);
    info.writeFilter = [writeFilter](const std::string& value) {
      return std::string(std::invoke(writeFilter, value));
    };
    return *this;
  }

  // Read from form files, never written to them.
  template <class G, class S>
  TPublished& SecretString(std::string name, G get, S set) {
    AddString(std::move(name), TPropertyKind::SecretString, get, set);
    return *this;
  }

  // memberNames[n] is the name of the member of ordinal n.
  template <class E, class G, class S>
  TPublished& Set(std::string name, G get, S set, std::vector<std::string> memberNames) {
    TPropertyInfo& info = Add(std::move(name), TPropertyKind::Set);
    info.setMembers = detail::CheckedSetMembers(info.name, std::move(memberNames));
    info.get = [get](const TComponent& c) -> TPropertyValue {
      const TSet<E> value = std::invoke(get, detail::As<T>(c));
      return TSetBits{value.Bits()};
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      std::invoke(set, detail::As<T>(c), TSet<E>::FromBits(std::get<TSetBits>(v).bits));
    };
    return *this;
  }

  // The getter returns a TStrings* (or a derived pointer); the setter is given a TStringList*
  // holding the lines, valid only during the call.
  template <class G, class S>
  TPublished& Strings(std::string name, G get, S set) {
    TPropertyInfo& info = Add(std::move(name), TPropertyKind::Strings);
    info.get = [get](const TComponent& c) -> TPropertyValue {
      const TStrings* list = std::invoke(get, detail::As<T>(c));
      std::vector<std::string> lines;
      if (list != nullptr) {
        for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
      }
      return lines;
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      TStringList list;
      for (const std::string& line : std::get<std::vector<std::string>>(v)) list.Add(line);
      std::invoke(set, detail::As<T>(c), &list);
    };
    return *this;
  }

  template <class G, class S>
  TPublished& Event(std::string name, G get, S set) {
    TPropertyInfo& info = Add(std::move(name), TPropertyKind::Event);
    info.get = [get](const TComponent& c) -> TPropertyValue {
      return TNotifyEvent(std::invoke(get, detail::As<T>(c)));
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      std::invoke(set, detail::As<T>(c), std::get<TNotifyEvent>(v));
    };
    return *this;
  }

  std::vector<TPropertyInfo> Entries() && { return std::move(entries_); }

 private:
  TPropertyInfo& Add(std::string name, TPropertyKind kind) {
    TPropertyInfo& info = entries_.emplace_back();
    info.name = std::move(name);
    info.kind = kind;
    return info;
  }

  template <class G, class S>
  TPropertyInfo& AddString(std::string name, TPropertyKind kind, G get, S set) {
    TPropertyInfo& info = Add(std::move(name), kind);
    info.get = [get](const TComponent& c) -> TPropertyValue {
      return std::string(std::invoke(get, detail::As<T>(c)));
    };
    info.set = [set](TComponent& c, const TPropertyValue& v) {
      std::invoke(set, detail::As<T>(c), std::get<std::string>(v));
    };
    return info;
  }

  std::vector<TPropertyInfo> entries_;
};

// Records T's name (used by ClassName and form files), a factory new T(owner) and the published
// list. T's constructor takes the owner, a TComponent*.
template <class T>
void RegisterClass(std::string className, TPublished<T> published = {}) {
  static_assert(std::is_base_of_v<TComponent, T>, "only components are registered");
  detail::RegisterClassRecord(
      typeid(T), std::move(className),
      [](TComponent* owner) -> TComponent* { return new T(owner); },
      std::move(published).Entries());
}

// Builder of the methods of a root class F that form files may bind events to.
template <class F>
class TMethods {
 public:
  TMethods& Method(std::string name, void (F::*method)(TObject* Sender)) {
    methods_.push_back(TMethodInfo{std::move(name), [method](TComponent& root) {
                                     return TNotifyEvent(&detail::As<F>(root), method);
                                   }});
    return *this;
  }
  std::vector<TMethodInfo> Entries() && { return std::move(methods_); }

 private:
  std::vector<TMethodInfo> methods_;
};

// Records F's methods for events; F is registered with RegisterClass too.
template <class F>
void RegisterFormMethods(TMethods<F> methods) {
  static_assert(std::is_base_of_v<TComponent, F>, "form methods belong to a component class");
  detail::RegisterMethodList(typeid(F), std::move(methods).Entries());
}

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
