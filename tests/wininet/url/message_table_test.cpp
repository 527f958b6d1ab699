/*
 * Collects the error codes from the source text of the public header and checks that
 * FormatMessageA finds a message for each in wininet.dll. Because the header itself is read, a
 * newly declared code without a text makes the test fail.
 */
#include <gtest/gtest.h>
#include <wininet.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace {

// The value of a line "inline constexpr DWORD ERROR_INTERNET_X = 12001;" (or ERROR_HTTP_*).
std::optional<DWORD> DeclaredCode(const std::string& line) {
  for (const std::string prefix :
       {"constexpr DWORD ERROR_INTERNET_", "constexpr DWORD ERROR_HTTP_"}) {
    const size_t name = line.find(prefix);
    // stoul stops at the semicolon, so " = 12001;" gives 12001. The name and the value must share
    // a line to be found.
    const size_t equals = line.find(" = ", name);
    if (name != std::string::npos && equals != std::string::npos)
      return static_cast<DWORD>(std::stoul(line.substr(equals + 3)));
  }
  return std::nullopt;
}

// Every ERROR_INTERNET_* and ERROR_HTTP_* code that the layer's public header declares.
std::set<DWORD> CodesDeclaredInHeader() {
  // Built from __FILE__, so the source tree must be present when the test runs.
  const std::filesystem::path header =
      std::filesystem::path(__FILE__).parent_path() / "../../../platform/wininet/include/wininet.h";
  std::ifstream file(header);
  EXPECT_TRUE(file) << "cannot read " << header;
  std::set<DWORD> codes;
  for (std::string line; std::getline(file, line);) {
    if (const std::optional<DWORD> code = DeclaredCode(line)) codes.insert(*code);
  }
  return codes;
}

std::string MessageFor(DWORD code) {
  // The extra byte stays zero, and a call that writes nothing leaves an empty text.
  char buffer[257] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleA("wininet.dll"), code, 0, buffer, 256,
                 nullptr);
  return buffer;
}

TEST(WininetMessageTable, EveryCodeOfTheLayerHasAText) {
  std::set<DWORD> codes = CodesDeclaredInHeader();
  // Guards against a header that was not read or parsed, where the loop below would check next to
  // nothing.
  ASSERT_GT(codes.size(), 40u);
  codes.insert({ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER,
                ERROR_INSUFFICIENT_BUFFER, ERROR_CANCELLED, ERROR_IO_PENDING});
  std::set<std::string> texts;
  for (const DWORD code : codes) {
    SCOPED_TRACE(code);
    const std::string text = MessageFor(code);
    ASSERT_GT(text.size(), 10u);
    EXPECT_TRUE(text.ends_with(".\r\n")) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2) << "one line: " << text;
    texts.insert(text);
  }
  // The set drops duplicates, so equal sizes mean that all texts differ.
  EXPECT_EQ(texts.size(), codes.size()) << "two codes share a text";
}

TEST(WininetMessageTable, UnknownCodeHasNoText) {
  for (const DWORD code : {0u, 12000u, 12999u, 5u}) {
    SCOPED_TRACE(code);
    char buffer[257] = {};
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleA("wininet.dll"), code, 0,
                             buffer, 256, nullptr),
              0u);
    EXPECT_STREQ(buffer, "");
  }
}

}  // namespace
