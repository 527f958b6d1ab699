// Format: printf-like formatting with typed arguments. Every argument carries its type, so a
// directive that does not fit its argument, or a missing argument, raises EConvertError instead
// of reading the wrong thing.
//
// Directives: %[flags][width][.precision]type with flags '-', '+', ' ', '#', '0' as printf;
// width or precision '*' takes the next argument (an integer). Types:
//   d  signed decimal (integers)       u  unsigned decimal (integers, negative ones at their width)
//   x  lower-case hex (integers)       X  upper-case hex
//   e E f g G  floating point (double, and integers converted)
//   s  string (std::string, std::string_view, const char*, nullptr as empty)
//   c  character (char, or an integer 0..255)
//   p  pointer, as 0x followed by 16 hex digits
//   %% a percent sign
// Arguments left over after the last directive are ignored.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

// Integer types other than char (a character) and bool (formatted as 0 or 1).
template <class T>
concept FormatSigned = std::signed_integral<T> && !std::same_as<T, char>;
template <class T>
concept FormatUnsigned =
    std::unsigned_integral<T> && !std::same_as<T, char> && !std::same_as<T, bool>;
template <class T>
concept FormatEnum = std::is_enum_v<T>;

class TVarRec {
 public:
  enum class TKind { Signed, Unsigned, Double, String, Char, Pointer };

  template <FormatSigned T>
  TVarRec(T value) : kind_(TKind::Signed), signed_(value), width_(sizeof(T)) {}
  template <FormatUnsigned T>
  TVarRec(T value) : kind_(TKind::Unsigned), unsigned_(value), width_(sizeof(T)) {}
  // An enumeration member formats as its ordinal.
  template <FormatEnum T>
  TVarRec(T value) : TVarRec(static_cast<std::underlying_type_t<T>>(value)) {}
  TVarRec(bool value) : kind_(TKind::Unsigned), unsigned_(value ? 1 : 0), width_(1) {}
  TVarRec(char value) : kind_(TKind::Char), char_(value) {}
  TVarRec(double value) : kind_(TKind::Double), double_(value) {}
  TVarRec(float value) : kind_(TKind::Double), double_(value) {}
  // Strings are referenced, not copied: a TVarRec lives only for the Format call it is part of.
  TVarRec(const char* value) : kind_(TKind::String), string_(value ? value : "") {}
  TVarRec(const std::string& value) : kind_(TKind::String), string_(value) {}
  TVarRec(std::string_view value) : kind_(TKind::String), string_(value) {}
  TVarRec(const void* value) : kind_(TKind::Pointer), pointer_(value) {}
  TVarRec(std::nullptr_t) : kind_(TKind::Pointer), pointer_(nullptr) {}

  TKind Kind() const { return kind_; }
  int64_t AsSigned() const { return signed_; }
  uint64_t AsUnsigned() const { return unsigned_; }
  unsigned Width() const { return width_; }
  double AsDouble() const { return double_; }
  std::string_view AsString() const { return string_; }
  char AsChar() const { return char_; }
  const void* AsPointer() const { return pointer_; }

 private:
  TKind kind_;
  union {
    int64_t signed_;
    uint64_t unsigned_;
    double double_;
    char char_;
    const void* pointer_;
  };
  std::string_view string_;
  unsigned width_ = 0;  // bytes of an integer argument's type
};

std::string Format(std::string_view format, std::initializer_list<TVarRec> args);

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
