/*
 * Checks TStringList as text, as an editable list and as an object that can be assigned. Most
 * tests turn the list into a plain vector through Lines and compare it whole, so order, count and
 * empty entries are covered together. The error tests also look into the message, because it has
 * to name the index or the classes concerned.
 */
#include "vcl/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/exception.h"

namespace {

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(VclStringList, SetTextSplitsAtEveryLineBreak) {
  struct TCase {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF counts as one break, and a lone CR or LF as one each. A break ends a line rather than
  // starting another, so "a\r\n" is one line, "\r\n" is one empty line and "" is none.
  const TCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
      {"a\r\n\r\n", {"a", ""}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const TCase& c : cases) {
    TStringList list;
    // An entry from before shows that SetText replaces the list instead of adding to it.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(VclStringList, TextEndsEveryLineWithCrLf) {
  TStringList list{"a", "", "b"};
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
  // The text ends with a break, which must not come back as a fourth, empty line.
  list.SetText(list.Text());
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(VclStringList, EditingAndSearch) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("d"), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  // After the two inserts the list is a, b, c, d, so index 3 is the "d".
  list.SetStrings(3, "D");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c", "D"}));
  list.Delete(1);
  EXPECT_EQ(list.IndexOf("c"), 1);
  EXPECT_EQ(list.IndexOf("d"), -1);  // case-sensitive
  // Adding a list to itself must stop after its three original entries, not follow the count as it
  // grows.
  list.AddStrings(list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "c", "D", "a", "c", "D"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(VclStringList, IndexErrorsNameTheIndex) {
  TStringList list{"a"};
  auto expectListError = [](auto operation, const std::string& index) {
    try {
      operation();
      ADD_FAILURE() << "no EListError for index " << index;
    } catch (const EListError& e) {
      // The parentheses make the match exact: "(1)" is not found in "(-1)" or "(11)".
      EXPECT_NE(e.Message().find("(" + index + ")"), std::string::npos) << e.Message();
    }
  };
  expectListError([&] { (void)list.Strings(1); }, "1");
  expectListError([&] { (void)list[-1]; }, "-1");
  expectListError([&] { list.SetStrings(5, "x"); }, "5");
  expectListError([&] { list.Insert(2, "x"); }, "2");
  expectListError([&] { list.Delete(1); }, "1");
  list.Insert(1, "end");  // Count() itself is a valid insertion index
  EXPECT_EQ(list.Count(), 2);
}

TEST(VclStringList, AssignCopiesAndComparesContents) {
  TStringList source{"x", "y"};
  TStringList copy;
  copy.Add("old");
  // The cast hides the static type, so Assign has to discover at run time that the source is a
  // string list.
  copy.Assign(static_cast<const TPersistent&>(source));
  EXPECT_TRUE(copy == source);
  source.Add("z");
  EXPECT_FALSE(copy == source);
  EXPECT_EQ(copy.Count(), 2);
  // Assigning a list to itself must not empty it before copying.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 2);
}

TEST(VclStringList, AssignFromAnotherClassIsRefused) {
  TStringList list;
  class TOther : public TPersistent {};
  TOther other;
  try {
    list.Assign(static_cast<const TPersistent&>(other));
    FAIL() << "no EConvertError";
  } catch (const EConvertError& e) {
    // Checked in two parts because the name of a local class may be printed with its enclosing
    // scope in front of TOther.
    EXPECT_NE(e.Message().find("Cannot assign a "), std::string::npos);
    EXPECT_NE(e.Message().find("TOther to a TStringList"), std::string::npos) << e.Message();
  }
}

}  // namespace
