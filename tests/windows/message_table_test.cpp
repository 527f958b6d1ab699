/*
 * Checks that message tables registered under a module name can be found by that name and
 * formatted into a caller's buffer. One table is registered during static initialisation and
 * shared by the lookup, formatting and failure tests through its handle; the replacement test
 * registers its own modules. Format wraps FormatMessageA with the arguments that stay the same, so
 * the tests vary only module, id, size and flags.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Declared ahead of the registration below, because objects in one source file are initialised in
// order of declaration.
const MESSAGE_TABLE_ENTRY kEntries[] = {
    {12002, "The operation timed out\r\n"},
    {12007, "The server name could not be resolved\r\n"},
};

// Libraries register their tables from static initialisers, before main runs.
const HMODULE RegisteredBeforeMain = RegisterModuleMessageTable("TestTable.dll", kEntries, 2);

DWORD Format(HMODULE module, DWORD id, char* buffer, DWORD size,
             DWORD flags = FORMAT_MESSAGE_FROM_HMODULE) {
  return FormatMessageA(flags, module, id, 0, buffer, size, nullptr);
}

TEST(WindowsMessageTable, ModulesAreFoundByNameWithoutRegardToCase) {
  ASSERT_NE(RegisteredBeforeMain, nullptr);
  EXPECT_EQ(GetModuleHandleA("testtable.DLL"), RegisteredBeforeMain);
  EXPECT_EQ(GetModuleHandleA("TESTTABLE"), RegisteredBeforeMain);  // ".dll" is implied
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  // A null name gives the main module, which must not be confused with a registered one.
  EXPECT_NE(GetModuleHandleA(nullptr), RegisteredBeforeMain);
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(WindowsMessageTable, FormatCopiesTheTextAndReturnsItsLength) {
  char buffer[256];
  const std::string expected = "The server name could not be resolved\r\n";
  EXPECT_EQ(Format(RegisteredBeforeMain, 12007, buffer, sizeof buffer), expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  // Message 12002 has 23 visible characters plus "\r\n", hence 25; the terminating zero is not
  // counted.
  EXPECT_EQ(Format(RegisteredBeforeMain, 12002, buffer, sizeof buffer,
                   FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS),
            25u);
}

TEST(WindowsMessageTable, FailuresSetTheLastErrorAndWriteNothingPastTheSize) {
  const DWORD length = 25;  // of message 12002
  // Unlike nullptr, which stands for the main module and fails on the message id, this value must
  // fail on the module itself.
  HMODULE unknown = reinterpret_cast<HMODULE>(0x5150);
  struct Case {
    const char* name;
    HMODULE module;
    DWORD id;
    DWORD size;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {"unknown id", RegisteredBeforeMain, 1, 256, FORMAT_MESSAGE_FROM_HMODULE,
       ERROR_MR_MID_NOT_FOUND},
      {"main module has no texts", nullptr, 12002, 256, FORMAT_MESSAGE_FROM_HMODULE,
       ERROR_MR_MID_NOT_FOUND},
      {"unknown module", unknown, 12002, 256, FORMAT_MESSAGE_FROM_HMODULE, ERROR_MOD_NOT_FOUND},
      {"no room for the zero", RegisteredBeforeMain, 12002, length, FORMAT_MESSAGE_FROM_HMODULE,
       ERROR_INSUFFICIENT_BUFFER},
      {"tiny buffer", RegisteredBeforeMain, 12002, 3, FORMAT_MESSAGE_FROM_HMODULE,
       ERROR_INSUFFICIENT_BUFFER},
      {"allocate buffer", RegisteredBeforeMain, 12002, 256,
       FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER, ERROR_INVALID_PARAMETER},
      {"from system", RegisteredBeforeMain, 12002, 256, FORMAT_MESSAGE_FROM_SYSTEM,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Larger than the largest size passed, so the four guard bytes checked after it are still
    // inside the array: 256 + 4 = 260.
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    EXPECT_EQ(Format(c.module, c.id, buffer, c.size, c.flags), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    // Only the bytes from c.size on are checked; what a failed call leaves inside the given size
    // is not.
    EXPECT_EQ(std::string(buffer + c.size, 4), "xxxx");
  }
  // The smallest buffer that works: 25 characters and the zero make 26, one more than the failing
  // case above.
  char exact[length + 1];
  EXPECT_EQ(Format(RegisteredBeforeMain, 12002, exact, sizeof exact), length);
}

TEST(WindowsMessageTable, RegisteringAgainReplacesTheTableAndKeepsTheHandle) {
  const MESSAGE_TABLE_ENTRY first[] = {{1, "first\r\n"}};
  const MESSAGE_TABLE_ENTRY second[] = {{2, "second\r\n"}};
  HMODULE module = RegisterModuleMessageTable("Replaced.dll", first, 1);
  // The name differs only in case, so this reaches the same module. Its old table is replaced, not
  // merged: id 1 is gone afterwards and id 2 is found.
  EXPECT_EQ(RegisterModuleMessageTable("replaced.dll", second, 1), module);
  char buffer[64];
  EXPECT_EQ(Format(module, 1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(Format(module, 2, buffer, sizeof buffer), 8u);
  // A module without any messages still gets a handle.
  EXPECT_NE(RegisterModuleMessageTable("Empty", nullptr, 0), nullptr);
}

}  // namespace
