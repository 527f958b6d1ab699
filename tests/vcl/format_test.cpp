/*
 * Checks Format through two tables, one of results and one of faults, and then the Exception
 * constructor that formats its message in the same way. The result table calls Format while it is
 * being built and compares afterwards. The fault table stores functions instead, so that each call
 * can throw inside its own try block.
 */
#include "vcl/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vcl/exception.h"

namespace {

enum TSample { sFirst, sSecond, sThird };

TEST(VclFormat, ExtendedErrorMessage) {
  EXPECT_EQ(
      Format("%s\r\nExtended error:%d - %s\r\n",
             {std::string("The server returned an invalid response"), 12003u, "HTTP/1.1 500 Oops"}),
      "The server returned an invalid response\r\nExtended error:12003 - HTTP/1.1 500 Oops\r\n");
}

// The format field only labels a failure. The string really tested is the one in the Format call
// that fills actual, so a label such as "%d int64" may say more.
struct TFormatCase {
  const char* format;
  // A std::string rather than a const char*, so that the embedded zero case compares all three
  // bytes.
  std::string expected;
  std::string actual;
};

TEST(VclFormat, Directives) {
  const std::string s = "abc";
  // Integers keep the width of their own type: -1 as int16_t prints ffff under %x, and as int32_t
  // prints 4294967295 under %u. A '*' takes its number from the argument list before the value, so
  // {3, 5} under %*d gives 5 padded to width 3.
  const TFormatCase cases[] = {
      {"%d", "-42", Format("%d", {-42})},
      {"%5d|%-5d|%05d", "   42|42   |00042", Format("%5d|%-5d|%05d", {42, 42, 42})},
      {"%+d % d", "+7  7", Format("%+d % d", {7, 7})},
      {"%d int64", "-9223372036854775808", Format("%d", {INT64_MIN})},
      {"%d uint64", "18446744073709551615", Format("%d", {UINT64_MAX})},
      {"%u of -1 (int32)", "4294967295", Format("%u", {int32_t{-1}})},
      {"%x of -1 (int16)", "ffff", Format("%x", {int16_t{-1}})},
      {"%X %#x", "FF 0xff", Format("%X %#x", {255u, 255u})},
      {"%.3d", "007", Format("%.3d", {7})},
      {"%s", "abc", Format("%s", {s})},
      {"%.2s|%5s|%-5s|", "ab|  abc|abc  |", Format("%.2s|%5s|%-5s|", {s, s, s})},
      {"%s const char* and view", "x-y", Format("%s-%s", {"x", std::string_view("y")})},
      {"%s null const char*", "[]", Format("[%s]", {static_cast<const char*>(nullptr)})},
      {"%s embedded zero", std::string("a\0b", 3), Format("%s", {std::string("a\0b", 3)})},
      {"%c", "A-B", Format("%c-%c", {'A', 66})},
      {"%*d and %-*d", "  5|5  |", Format("%*d|%-*d|", {3, 5, 3, 5})},
      {"%.*s", "ab", Format("%.*s", {2, "abcdef"})},
      {"%f %.2f %e", "1.500000 3.14 1.000000e+02", Format("%f %.2f %e", {1.5, 3.14159, 100.0})},
      {"%p", "0x0000000000001000", Format("%p", {reinterpret_cast<const void*>(0x1000)})},
      {"%d of an enum", "2", Format("%d", {sThird})},
      {"%d of a bool", "1", Format("%d", {true})},
      {"%%", "100%", Format("%d%%", {100})},
      {"no directives, extra args ignored", "plain", Format("plain", {1, 2})},
  };
  for (const TFormatCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.format;
}

TEST(VclFormat, FaultsRaiseConvertErrorWithTheDirective) {
  struct TFault {
    const char* format;
    // Only a fragment of the message, so the wording around it can change without breaking the
    // test.
    const char* messagePart;
    // A plain function pointer is enough because the lambdas capture nothing.
    std::string (*run)();
  };
  const TFault faults[] = {
      {"%d %d", "no argument for directive 2", [] { return Format("%d %d", {1}); }},
      {"%d of a string", "argument 1 is a string", [] { return Format("%d", {"x"}); }},
      {"%s of an integer", "argument 1 is an integer", [] { return Format("%s", {5}); }},
      {"%x of a double", "is a floating-point number", [] { return Format("%x", {1.0}); }},
      {"%p of an integer", "(%p)", [] { return Format("%p", {5}); }},
      {"%c of 300", "(%c)", [] { return Format("%c", {300}); }},
      {"%q", "unknown directive %q", [] { return Format("%q", {1}); }},
      {"trailing %", "has no type", [] { return Format("100%", {}); }},
      {"huge width", "width or precision", [] { return Format("%999999999d", {1}); }},
      {"'*' without argument", "no argument for the '*' of directive 1",
       [] { return Format("%*d", {}); }},
      {"'*' of a string", "not the integer",
       [] {
         // The string stands where '*' looks for the width, so the fault concerns "x" and not the
         // valid 1 after it.
         return Format("%*d", {"x", 1});
       }},
  };
  for (const TFault& fault : faults) {
    try {
      fault.run();
      // Records the failure without leaving the loop, so the remaining faults still run. An
      // exception of another type is not caught here and ends the test.
      ADD_FAILURE() << fault.format << " did not raise";
    } catch (const EConvertError& e) {
      EXPECT_NE(e.Message().find(fault.messagePart), std::string::npos)
          << fault.format << ": " << e.Message();
    }
  }
}

TEST(VclFormat, ExceptionFormatsItsMessage) {
  const Exception e("code %d: %s", {12, "x"});
  EXPECT_EQ(e.Message(), "code 12: x");
  EXPECT_STREQ(e.what(), "code 12: x");
}

}  // namespace
