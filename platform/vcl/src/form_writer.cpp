#include <string>

#include "component_state_access.h"
#include "vcl/classes_registry.h"
#include "vcl/exception.h"
#include "vcl/form_file.h"

namespace {

// The text of a string value: quoted runs, with bytes below 32 and 127 as #nn outside them.
std::string QuotedFormString(std::string_view value) {
  // The quote state follows the bytes: "it's" and a line feed give 'it''s'#10, the quote doubled
  // and the run closed before the code. Bytes above 127 stay inside the quotes unchanged.
  std::string out;
  bool quoted = false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      if (quoted) out += '\'';
      quoted = false;
      out += '#' + std::to_string(byte);
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    out += c;
    if (c == '\'') out += '\'';
  }
  if (quoted) out += '\'';
  return out.empty() ? "''" : out;
}

TComponentClass RegisteredClassOf(const TComponent& component) {
  if (TComponentClass record = FindClassOf(typeid(component))) return record;
  throw EClassNotFound("Cannot write " + component.Name() + ": class " + component.ClassName() +
                       " is not registered");
}

class TFormWriter {
 public:
  // The root's class is looked up here, so an unregistered root throws before csWriting is set.
  explicit TFormWriter(TComponent& root) : root_(root), rootClass_(RegisteredClassOf(root)) {}

  std::string Write() {
    TComponentStateAccess::Include(root_, csWriting);
    try {
      WriteObject(root_, "");
    } catch (...) {
      // A child of an unregistered class or a set bit without a name throws midway; the state must
      // come off the root before the exception goes on.
      TComponentStateAccess::Exclude(root_, csWriting);
      throw;
    }
    TComponentStateAccess::Exclude(root_, csWriting);
    // The text is moved out, so a writer serves one call.
    return std::move(out_);
  }

 private:
  void WriteObject(const TComponent& component, const std::string& indent) {
    TComponentClass record = &component == &root_ ? rootClass_ : RegisteredClassOf(component);
    out_ += indent + "object ";
    if (!component.Name().empty()) out_ += component.Name() + ": ";
    out_ += record->name + "\n";
    for (const TPropertyInfo& info : record->published)
      WriteProperty(component, info, indent + "  ");
    // Only the root lists its components, so the objects nest one level deep below it.
    if (&component == &root_) {
      for (int i = 0; i < root_.ComponentCount(); ++i)
        WriteObject(*root_.Components(i), indent + "  ");
    }
    out_ += indent + "end\n";
  }

  void WriteProperty(const TComponent& component, const TPropertyInfo& info,
                     const std::string& indent) {
    // Returns before the getter runs, so a secret is neither fetched nor mentioned in the text.
    if (info.kind == TPropertyKind::SecretString) return;
    const TPropertyValue value = info.get(component);
    if (info.kind == TPropertyKind::Strings) {
      WriteLines(info.name, std::get<std::vector<std::string>>(value), indent);
      return;
    }
    const std::string text = ValueText(info, value);
    if (!text.empty()) out_ += indent + info.name + " = " + text + "\n";
  }

  // The written form of a value, or empty when the value is left out.
  std::string ValueText(const TPropertyInfo& info, const TPropertyValue& value) const {
    switch (info.kind) {
      case TPropertyKind::Integer: {
        const int32_t number = std::get<int32_t>(value);
        return number == info.integerDefault ? "" : std::to_string(number);
      }
      case TPropertyKind::Boolean: {
        const bool flag = std::get<bool>(value);
        return flag == info.booleanDefault ? "" : flag ? "True" : "False";
      }
      case TPropertyKind::String: {
        const std::string& s = std::get<std::string>(value);
        // The filter may shorten a string to nothing, which then drops the property, just as an
        // empty value does.
        const std::string written = info.writeFilter ? info.writeFilter(s) : s;
        return written.empty() ? "" : QuotedFormString(written);
      }
      case TPropertyKind::Set:
        return SetText(info, std::get<TSetBits>(value));
      case TPropertyKind::Event:
        return MethodName(std::get<TNotifyEvent>(value));
      case TPropertyKind::SecretString:
      case TPropertyKind::Strings:
        break;
    }
    return "";
  }

  // Bits 0 and 2 with members A, B, C give [A, C]. An empty set gives [], which is not empty text,
  // so a set property is always written.
  static std::string SetText(const TPropertyInfo& info, TSetBits value) {
    std::string text = "[";
    for (size_t ordinal = 0; ordinal < 32; ++ordinal) {
      if ((value.bits & (uint32_t{1} << ordinal)) == 0) continue;
      if (ordinal >= info.setMembers.size()) {
        throw EWriteError("Set property " + info.name + " holds ordinal " +
                          std::to_string(ordinal) + ", which has no member name");
      }
      if (text.size() > 1) text += ", ";
      text += info.setMembers[ordinal];
    }
    return text + "]";
  }

  // Finds the name backwards: each method of the root's class is bound to the root and compared
  // with the event. A handler that matches none yields an empty name, and the property is left
  // out.
  std::string MethodName(const TNotifyEvent& event) const {
    if (!event.Assigned()) return "";
    for (const TMethodInfo& method : rootClass_->methods) {
      if (method.bind(root_) == event) return method.name;
    }
    return "";
  }

  void WriteLines(const std::string& name, const std::vector<std::string>& lines,
                  const std::string& indent) {
    // Strings a and b under Lines become Lines.Strings = ( followed by 'a' and 'b' on lines of
    // their own, the closing bracket right after the last.
    if (lines.empty()) return;
    out_ += indent + name + ".Strings = (";
    for (const std::string& line : lines) out_ += "\n" + indent + "  " + QuotedFormString(line);
    out_ += ")\n";
  }

  TComponent& root_;
  TComponentClass rootClass_;
  std::string out_;
};

}  // namespace

namespace orvane::vcl {

std::string WriteComponentRes(TComponent* root) {
  if (root == nullptr) throw EWriteError("Cannot write a form file without a root component");
  return TFormWriter(*root).Write();
}

}  // namespace orvane::vcl
