#include "vcl/classes_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "case_insensitive.h"
#include "demangle.h"
#include "vcl/exception.h"

namespace {

class TClassTable {
 public:
  // Built on the first call, so registrations run by static initializers in other source files
  // find a ready table whatever their order.
  static TClassTable& Instance() {
    static TClassTable table;
    return table;
  }

  // The record is a separate heap object that is never removed, so its address stays the same for
  // as long as the table lives, even when the class is registered again.
  TClassRecord& RecordFor(const std::type_info& type) {
    std::unique_ptr<TClassRecord>& record = byType_[std::type_index(type)];
    if (!record) record = std::make_unique<TClassRecord>();
    return *record;
  }

  TComponentClass Find(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    return it != byType_.end() && !it->second->name.empty() ? it->second.get() : nullptr;
  }

  TComponentClass Find(std::string_view name) const {
    auto it = byName_.find(vcl_detail::UpperCase(name));
    return it != byName_.end() ? it->second : nullptr;
  }

  void Name(TClassRecord& record, std::string name) {
    // The old key goes first, so that a type registered again under a new name can no longer be
    // found by the former one.
    if (!record.name.empty()) byName_.erase(vcl_detail::UpperCase(record.name));
    record.name = std::move(name);
    byName_[vcl_detail::UpperCase(record.name)] = &record;
  }

  std::mutex& Mutex() const { return mutex_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::unique_ptr<TClassRecord>> byType_;
  std::map<std::string, TClassRecord*> byName_;  // upper-case name
};

}  // namespace

namespace orvane::vcl {

const TPropertyInfo* TClassRecord::FindProperty(std::string_view name) const {
  for (const TPropertyInfo& info : published) {
    if (vcl_detail::SameText(info.name, name)) return &info;
  }
  return nullptr;
}

const TMethodInfo* TClassRecord::FindMethod(std::string_view name) const {
  for (const TMethodInfo& info : methods) {
    if (vcl_detail::SameText(info.name, name)) return &info;
  }
  return nullptr;
}

}  // namespace orvane::vcl

namespace orvane::detail {

void RegisterClassRecord(const std::type_info& type, std::string className,
                         std::function<TComponent*(TComponent*)> create,
                         std::vector<TPropertyInfo> published) {
  if (className.empty()) throw EComponentError("A class is registered with an empty name");
  TClassTable& table = TClassTable::Instance();
  std::lock_guard lock(table.Mutex());
  // The holder is looked up before anything is stored, so a name clash throws with the record's
  // name, creator and properties unchanged. Registering the same type again passes, since the
  // holder is then the record itself.
  TComponentClass holder = table.Find(std::string_view(className));
  TClassRecord& record = table.RecordFor(type);
  if (holder && holder != &record) {
    throw EComponentError("Class name " + className + " is already registered for another type");
  }
  table.Name(record, std::move(className));
  record.create = std::move(create);
  record.published = std::move(published);
}

void RegisterMethodList(const std::type_info& type, std::vector<TMethodInfo> methods) {
  TClassTable& table = TClassTable::Instance();
  std::lock_guard lock(table.Mutex());
  table.RecordFor(type).methods = std::move(methods);
}

TComponentClass RequireClass(const std::type_info& type) {
  // FindClassOf locks the mutex, which is not recursive, so this must not be called with the mutex
  // held.
  if (TComponentClass record = FindClassOf(type)) return record;
  throw EClassNotFound("Class " + vcl_detail::Demangled(type) + " is not registered");
}

std::vector<std::string> CheckedSetMembers(std::string_view property,
                                           std::vector<std::string> members) {
  if (members.size() > 32) {
    throw EComponentError("Set property " + std::string(property) + " has more than 32 members");
  }
  return members;
}

}  // namespace orvane::detail

namespace orvane::vcl {

TComponentClass FindClassOf(const std::type_info& type) {
  TClassTable& table = TClassTable::Instance();
  std::lock_guard lock(table.Mutex());
  return table.Find(type);
}

TComponentClass FindClass(std::string_view className) {
  TClassTable& table = TClassTable::Instance();
  std::lock_guard lock(table.Mutex());
  return table.Find(className);
}

}  // namespace orvane::vcl
