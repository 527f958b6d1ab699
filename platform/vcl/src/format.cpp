#include "vcl/format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vcl/exception.h"

namespace {

constexpr int64_t kMaxWidth = 1 << 20;  // keeps a width or precision from asking for gigabytes
constexpr size_t npos = std::string_view::npos;

// A width or precision of -1 means none was given, which differs from an explicit precision of 0.
// The type stays 0 until the whole directive is parsed.
struct TDirective {
  std::string flags;
  int width = -1;
  int precision = -1;
  char type = 0;
  int number = 0;  // 1-based, for messages
};

class TFormatter {
 public:
  TFormatter(std::string_view format, std::initializer_list<TVarRec> args)
      : format_(format), args_(args.begin(), args.end()) {}

  std::string Run() {
    while (pos_ < format_.size()) {
      const char c = format_[pos_++];
      if (c != '%') {
        // A doubled percent sign is handled here and does not count as a directive in messages. A
        // single one at the end of the format goes on to the parser, which reports the missing
        // type.
        out_ += c;
      } else if (pos_ < format_.size() && format_[pos_] == '%') {
        out_ += '%';
        ++pos_;
      } else {
        Emit(ParseDirective());
      }
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EConvertError("Format '" + std::string(format_) + "': " + what);
  }

  static const char* KindName(TVarRec::TKind kind) {
    switch (kind) {
      case TVarRec::TKind::Signed:
      case TVarRec::TKind::Unsigned:
        return "an integer";
      case TVarRec::TKind::Double:
        return "a floating-point number";
      case TVarRec::TKind::String:
        return "a string";
      case TVarRec::TKind::Char:
        return "a character";
      case TVarRec::TKind::Pointer:
        return "a pointer";
    }
    return "an unknown value";
  }

  // Afterwards next_ equals the 1-based number of the argument just taken, which the error
  // messages rely on. A type of 0 shows that the call came from a '*', since the type is parsed
  // last.
  const TVarRec& NextArg(const TDirective& d) {
    if (next_ >= args_.size()) {
      const std::string directive = "directive " + std::to_string(d.number);
      Fail("no argument for " +
           (d.type ? directive + " (%" + d.type + ")" : "the '*' of " + directive));
    }
    return args_[next_++];
  }

  [[noreturn]] void Mismatch(const TDirective& d, const TVarRec& arg) const {
    Fail("argument " + std::to_string(next_) + " is " + KindName(arg.Kind()) +
         ", which directive " + std::to_string(d.number) + " (%" + d.type + ") cannot format");
  }

  // A width or precision: digits, or '*' taking the next argument; nullopt when absent.
  std::optional<int64_t> ParseNumber(const TDirective& d) {
    if (pos_ < format_.size() && format_[pos_] == '*') {
      ++pos_;
      const TVarRec& arg = NextArg(d);
      if (arg.Kind() == TVarRec::TKind::Signed) return CheckedSize(arg.AsSigned());
      if (arg.Kind() == TVarRec::TKind::Unsigned) {
        // Without the cap, an unsigned value such as 2^64 - 5 would turn into -5 and pass as a
        // small negative width; capped, it fails the size check.
        return CheckedSize(static_cast<int64_t>(std::min<uint64_t>(arg.AsUnsigned(), INT64_MAX)));
      }
      Fail("argument " + std::to_string(next_) + " is " + KindName(arg.Kind()) +
           ", not the integer that '*' in directive " + std::to_string(d.number) + " takes");
    }
    if (pos_ >= format_.size() || format_[pos_] < '0' || format_[pos_] > '9') return std::nullopt;
    int64_t value = 0;
    while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
      // Checking after each digit keeps the value near a million, so a long run of digits fails
      // long before the multiplication could overflow.
      value = CheckedSize(value * 10 + (format_[pos_++] - '0'));
    }
    return value;
  }

  // The bound holds on both sides, so the caller can negate the value and narrow it to int without
  // loss.
  int64_t CheckedSize(int64_t value) const {
    if (value > kMaxWidth || value < -kMaxWidth) {
      Fail("width or precision beyond " + std::to_string(kMaxWidth));
    }
    return value;
  }

  // Reads flags, width, precision and type in that order. Length modifiers are not part of the
  // syntax: in %ld the l is taken as the type and rejected later.
  TDirective ParseDirective() {
    TDirective d;
    d.number = ++directives_;
    while (pos_ < format_.size() && std::string_view("-+ #0").find(format_[pos_]) != npos) {
      d.flags += format_[pos_++];
    }
    if (const std::optional<int64_t> width = ParseNumber(d)) {
      if (*width < 0) d.flags += '-';  // a negative '*' width left-justifies, as printf
      d.width = static_cast<int>(*width < 0 ? -*width : *width);
    }
    if (pos_ < format_.size() && format_[pos_] == '.') {
      ++pos_;
      const std::optional<int64_t> precision = ParseNumber(d);
      // "." alone is precision 0; a negative '*' precision counts as none, as printf
      d.precision = precision ? (*precision < 0 ? -1 : static_cast<int>(*precision)) : 0;
    }
    if (pos_ >= format_.size()) Fail("directive " + std::to_string(d.number) + " has no type");
    d.type = format_[pos_++];
    return d;
  }

  // Builds the string for snprintf: flag 0, width 8 and type d with length ll give %08lld. The '#'
  // flag is dropped where C leaves its effect undefined, as with d and u.
  std::string Conversion(const TDirective& d, std::string_view length) const {
    std::string conversion = "%";
    for (char flag : d.flags) {
      if (flag != '#' || std::string_view("xXeEfgG").find(d.type) != npos) conversion += flag;
    }
    if (d.width >= 0) conversion += std::to_string(d.width);
    if (d.precision >= 0) conversion += "." + std::to_string(d.precision);
    conversion += length;
    conversion += d.type;
    return conversion;
  }

  template <class V>
  void Printf(const std::string& conversion, V value) {
    // The first call only measures. The buffer has one more byte for the terminating zero, which
    // is not appended to the output. V must match the length and type in the conversion, as
    // snprintf cannot check it.
    const int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (n < 0) Fail("cannot format " + conversion);
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), conversion.c_str(), value);
    out_.append(buffer.data(), static_cast<size_t>(n));
  }

  // An integer argument as the unsigned value of its own width (two's complement for negatives).
  static unsigned long long AtWidth(const TVarRec& arg) {
    if (arg.Kind() == TVarRec::TKind::Unsigned) return arg.AsUnsigned();
    const auto bits = static_cast<unsigned long long>(arg.AsSigned());
    // A shift by 64 bits would be undefined, so full-width values return first. For a 4-byte -1
    // the mask leaves FFFFFFFF instead of sixteen F digits.
    if (arg.Width() >= 8) return bits;
    return bits & ((1ULL << (8 * arg.Width())) - 1);
  }

  static bool IsInteger(const TVarRec& arg) {
    return arg.Kind() == TVarRec::TKind::Signed || arg.Kind() == TVarRec::TKind::Unsigned;
  }

  // Width counts bytes, and only the '-' flag matters: "ab" at width 6 gets four spaces in front,
  // or behind with '-'. Text longer than the width is not cut.
  void Pad(std::string_view text, const TDirective& d) {
    const size_t width = d.width > 0 ? static_cast<size_t>(d.width) : 0;
    const size_t fill = width > text.size() ? width - text.size() : 0;
    const bool left = d.flags.find('-') != std::string::npos;
    if (!left) out_.append(fill, ' ');
    out_ += text;
    if (left) out_.append(fill, ' ');
  }

  void Emit(const TDirective& d) {
    switch (d.type) {
      case 'd':
      case 'i':
        return EmitSigned(d);
      case 'u':
      case 'x':
      case 'X':
        return EmitUnsigned(d);
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        return EmitDouble(d);
      case 's':
        return EmitString(d);
      case 'c':
        return EmitChar(d);
      case 'p':
        return EmitPointer(d);
      default:
        Fail("unknown directive %" + std::string(1, d.type));
    }
  }

  void EmitSigned(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    if (arg.Kind() == TVarRec::TKind::Signed)
      return Printf(Conversion(d, "ll"), (long long)arg.AsSigned());
    if (arg.Kind() == TVarRec::TKind::Unsigned) {
      // An unsigned argument under %d is printed as %u, so values from 2^63 upwards do not come
      // out negative.
      TDirective asUnsigned = d;
      asUnsigned.type = 'u';
      return Printf(Conversion(asUnsigned, "ll"), (unsigned long long)arg.AsUnsigned());
    }
    Mismatch(d, arg);
  }

  void EmitUnsigned(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    if (!IsInteger(arg)) Mismatch(d, arg);
    Printf(Conversion(d, "ll"), AtWidth(arg));
  }

  void EmitDouble(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    double value = 0;
    if (arg.Kind() == TVarRec::TKind::Double) {
      value = arg.AsDouble();
    } else if (arg.Kind() == TVarRec::TKind::Signed) {
      // Integers are accepted for floating-point directives; beyond 2^53 the conversion may round.
      value = static_cast<double>(arg.AsSigned());
    } else if (arg.Kind() == TVarRec::TKind::Unsigned) {
      value = static_cast<double>(arg.AsUnsigned());
    } else {
      Mismatch(d, arg);
    }
    Printf(Conversion(d, ""), value);
  }

  void EmitString(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    if (arg.Kind() != TVarRec::TKind::String) Mismatch(d, arg);
    std::string_view text = arg.AsString();
    // Precision is a maximum length in bytes: %.3s of "abcdef" gives "abc", which is then padded.
    if (d.precision >= 0 && text.size() > static_cast<size_t>(d.precision)) {
      text = text.substr(0, static_cast<size_t>(d.precision));
    }
    Pad(text, d);
  }

  void EmitChar(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    char c = 0;
    if (arg.Kind() == TVarRec::TKind::Char) {
      c = arg.AsChar();
    } else if (IsInteger(arg) && AtWidth(arg) <= 255 &&
               (arg.Kind() == TVarRec::TKind::Unsigned || arg.AsSigned() >= 0)) {
      c = static_cast<char>(AtWidth(arg));
    } else {
      Mismatch(d, arg);
    }
    // The view has a fixed length of one, so a character of value 0 is output too.
    Pad(std::string_view(&c, 1), d);
  }

  void EmitPointer(const TDirective& d) {
    const TVarRec& arg = NextArg(d);
    if (arg.Kind() != TVarRec::TKind::Pointer) Mismatch(d, arg);
    // Room for 0x, sixteen digits and the terminating zero. The digits are always zero-filled to
    // sixteen, whatever the size of a pointer, and a precision has no effect.
    char text[2 + 16 + 1];
    std::snprintf(text, sizeof text, "0x%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.AsPointer())));
    Pad(text, d);
  }

  // Only a view, so the caller's format text must outlive the formatter.
  std::string_view format_;
  std::vector<TVarRec> args_;
  size_t pos_ = 0;
  size_t next_ = 0;
  int directives_ = 0;
  std::string out_;
};

}  // namespace

namespace orvane::vcl {

std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
  return TFormatter(format, args).Run();
}

}  // namespace orvane::vcl
