/*
 * Folds just the ASCII letters a to z, byte by byte and whatever the locale, so SameText holds
 * exactly when the UpperCase results are equal and other bytes must match exactly.
 */
#include "case_insensitive.h"

#include <algorithm>

namespace vcl_detail {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), Upper);
  return result;
}

}  // namespace vcl_detail
