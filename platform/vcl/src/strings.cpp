#include "vcl/strings.h"

#include "vcl/exception.h"

namespace orvane::vcl {

int TStrings::Add(const std::string& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

void TStrings::AddStrings(const TStrings& strings) {
  if (&strings == this) {
    // Adding a list to itself needs the count fixed beforehand, or the loop would never end. Each
    // string is copied first, as inserting may move the original.
    const int count = Count();
    for (int i = 0; i < count; ++i) Add(std::string(Strings(i)));
    return;
  }
  for (int i = 0; i < strings.Count(); ++i) Add(strings.Strings(i));
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i) {
    if (Strings(i) == s) return i;
  }
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Strings(i);
    text += "\r\n";
  }
  return text;
}

// Accepts CR LF, CR or LF as a line break. "a", CR LF, LF, "b" gives "a", an empty line and "b"; a
// break at the very end adds no extra line, so the result of Text reads back unchanged if no
// string contains a break.
void TStrings::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Add(std::string(text.substr(start)));
      return;
    }
    Add(std::string(text.substr(start, end - start)));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void TStrings::Assign(const TPersistent& source) {
  // Another string list is copied line by line; other sources go to the base class, which throws.
  if (const auto* strings = dynamic_cast<const TStrings*>(&source)) {
    Assign(*strings);
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::Assign(const TStrings& source) {
  // Without this test, clearing the target would empty the source too.
  if (&source == this) return;
  Clear();
  AddStrings(source);
}

bool operator==(const TStrings& a, const TStrings& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    if (a.Strings(i) != b.Strings(i)) return false;
  }
  return true;
}

const std::string& TStringList::Strings(int index) const {
  // For an empty list the limit is -1, so every index is refused.
  CheckIndex(index, Count() - 1);
  return FLines[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const std::string& s) {
  CheckIndex(index, Count() - 1);
  FLines[static_cast<size_t>(index)] = s;
}

void TStringList::Insert(int index, const std::string& s) {
  // An index equal to the count is allowed and appends, which Add depends on.
  CheckIndex(index, Count());
  FLines.insert(FLines.begin() + index, s);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count() - 1);
  FLines.erase(FLines.begin() + index);
}

void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

}  // namespace orvane::vcl
