/*
 * Exercises TMemoryStream as a growing byte block with a separate size, capacity and position.
 * Most tests write a few bytes, move the position or change the size, and compare the whole block
 * through Contents. The rest cover filling spare capacity in place, refused arguments, a failed
 * allocation, the cost of many small appends and copying between streams.
 */
#include "vcl/memory_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "vcl/exception.h"

namespace {

// Takes the length from Size, so zero bytes are kept, and ignores the current position.
std::string Contents(const TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(VclMemoryStream, WriteReadAndPositions) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Write("hello", 5), 5);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Seek(-3, soCurrent), 2);
  EXPECT_EQ(stream.Write("LLOW", 4), 4);  // overwrites two bytes and extends by two
  EXPECT_EQ(Contents(stream), "heLLOW");
  // The size is 6, so two back from the end is 4. Read then returns the 2 bytes that remain, and 0
  // at the end, without raising.
  EXPECT_EQ(stream.Seek(-2, soEnd), 4);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "OW");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
  stream.SetPosition(0);
  // ReadBuffer insists on the full count: 7 bytes are asked for and only 6 exist.
  EXPECT_THROW(stream.ReadBuffer(buffer, 7), EStreamError);
}

TEST(VclMemoryStream, WritePastTheEndZeroFillsTheGap) {
  TMemoryStream stream;
  // Seeking beyond the end is allowed. The write at 3 then makes the size 4, with bytes 0 to 2
  // zeroed.
  stream.Seek(3, soBeginning);
  stream.Write("x", 1);
  EXPECT_EQ(Contents(stream), std::string("\0\0\0x", 4));
}

// Bytes left in the capacity by a shrink must not come back in a gap.
TEST(VclMemoryStream, GapAfterAShrinkIsZeroedAgain) {
  TMemoryStream stream;
  stream.Write("abcdef", 6);
  stream.SetSize(2);
  stream.Seek(4, soBeginning);
  // Writing at 4 brings bytes 2 and 3 back inside the size; they must read as zero, not as the old
  // "cd".
  stream.Write("x", 1);
  EXPECT_EQ(Contents(stream), std::string("ab\0\0x", 5));
}

TEST(VclMemoryStream, SetCapacityKeepsContentsAndTheBlockForWritesUpToIt) {
  TMemoryStream stream;
  stream.Write("ab", 2);
  stream.SetCapacity(1 << 20);
  const void* block = stream.Memory();
  // From size 2 the loop fits 63 chunks, ending at 1032194 bytes, since a 64th would pass 1 << 20
  // by two. No write may move the block, or the pointer taken above would no longer match.
  const std::vector<char> chunk(16384, 'z');
  while (stream.Size() + int64_t{16384} <= (1 << 20)) stream.Write(chunk.data(), 16384);
  EXPECT_EQ(stream.Memory(), block);
  EXPECT_EQ(Contents(stream).substr(0, 3), "abz");
  const int64_t before = stream.Capacity();
  stream.SetCapacity(1);  // a smaller value leaves the capacity as it is
  EXPECT_GE(before, 1 << 20);
  EXPECT_EQ(stream.Capacity(), before);
  EXPECT_EQ(stream.Memory(), block);
  EXPECT_THROW(stream.SetCapacity(-1), EStreamError);
  TMemoryStream exact;  // an asked capacity is not rounded up: a 4 KiB body takes 4 KiB
  exact.SetCapacity(4100);
  EXPECT_EQ(exact.Capacity(), 4100);
}

TEST(VclMemoryStream, RoomAtEndIsFilledInPlaceOnlyWithinTheCapacityAtTheEnd) {
  TMemoryStream stream;
  EXPECT_EQ(stream.RoomAtEnd(1), nullptr);  // no capacity yet
  stream.Write("ab", 2);
  stream.SetCapacity(64);
  // RoomAtEnd gives the address just after the two bytes without changing the size. The caller
  // fills what it needs, here 3 of 8, and Extend(3) then counts those bytes in and moves the
  // position.
  auto* room = static_cast<char*>(stream.RoomAtEnd(8));
  ASSERT_EQ(room, static_cast<char*>(stream.Memory()) + 2);
  std::memcpy(room, "cde", 3);
  stream.Extend(3);
  EXPECT_EQ(Contents(stream), "abcde");
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.RoomAtEnd(stream.Capacity()), nullptr);  // beyond the capacity
  stream.Seek(1, soBeginning);
  EXPECT_EQ(stream.RoomAtEnd(1), nullptr);  // the position is not at the end
  // Extend has the same condition as RoomAtEnd: with the position at 1 it raises and leaves the
  // contents alone.
  EXPECT_THROW(stream.Extend(1), EStreamError);
  EXPECT_EQ(Contents(stream), "abcde");
}

TEST(VclMemoryStream, SetSizeKeepsContentsAndClampsPosition) {
  TMemoryStream stream;
  stream.Write("abcdef", 6);
  // The position was 6 and is pulled back to the new end, 3. Growing again adds zeros but does not
  // move it.
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(Contents(stream), "abc");
  stream.SetSize(5);
  EXPECT_EQ(Contents(stream), std::string("abc\0\0", 5));
  EXPECT_EQ(stream.Position(), 3);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(VclMemoryStream, BadSeeksAndSizesRaiseStreamError) {
  TMemoryStream stream;
  stream.Write("ab", 2);
  EXPECT_THROW(stream.Seek(-3, soCurrent), EStreamError);
  // The end is at 2, so this target would overflow int64_t; it has to be refused rather than wrap
  // to a negative position.
  EXPECT_THROW(stream.Seek(INT64_MAX, soEnd), EStreamError);
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
  EXPECT_THROW(stream.SetSize(INT64_MAX), EStreamError);
  EXPECT_THROW(stream.Write(nullptr, 1), EStreamError);
  // Back to the start so that there are bytes to read and the null buffer matters.
  stream.SetPosition(0);
  EXPECT_THROW(stream.Read(nullptr, 1), EStreamError);
  stream.SetPosition(2);
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(Contents(stream), "ab");
}

TEST(VclMemoryStream, FailedAllocationRaisesOutOfMemory) {
  TMemoryStream stream;
  stream.Write("ab", 2);
  try {
    // Unlike INT64_MAX above, this size gets as far as the allocation, so the error is
    // EOutOfMemory. The old block must survive the failure.
    stream.SetSize(int64_t{1} << 52);  // 4 PiB
    FAIL() << "no EOutOfMemory";
  } catch (const EOutOfMemory& e) {
    EXPECT_NE(e.Message().find("Out of memory"), std::string::npos);
  }
  EXPECT_EQ(Contents(stream), "ab");
}

TEST(VclMemoryStream, LargeAppendInSmallWritesIsLinear) {
  constexpr int64_t kChunk = 16 * 1024;
  constexpr int64_t kTotal = int64_t{256} << 20;
  std::vector<char> chunk(kChunk, 'z');
  TMemoryStream stream;
  const auto start = std::chrono::steady_clock::now();
  for (int64_t written = 0; written < kTotal; written += kChunk) {
    // Stamps each chunk with the low byte of its number. There are 16384 chunks, so the last is
    // number 16383, and its first byte is checked below to show that the data arrived in place.
    chunk[0] = static_cast<char>(written / kChunk);
    stream.WriteBuffer(chunk.data(), kChunk);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(stream.Size(), kTotal);
  const auto* bytes = static_cast<const char*>(stream.Memory());
  EXPECT_EQ(bytes[kTotal - kChunk], static_cast<char>(kTotal / kChunk - 1));
  EXPECT_LT(elapsed, std::chrono::seconds(20));  // quadratic copying would take minutes
}

TEST(VclMemoryStream, LoadFromAndSaveToStream) {
  TMemoryStream source;
  source.Write("payload", 7);
  TMemoryStream copy;
  // The source stands at 7 after its write, yet all of it is loaded, and the copy is left at
  // position 0.
  copy.LoadFromStream(source);
  EXPECT_EQ(Contents(copy), "payload");
  EXPECT_EQ(copy.Position(), 0);
  TMemoryStream target;
  target.Write(">", 1);
  // Saving writes at the target's own position, here 1, so the ">" stays in front.
  copy.SaveToStream(target);
  EXPECT_EQ(Contents(target), ">payload");
  source.SetPosition(3);
  TMemoryStream whole;
  EXPECT_EQ(whole.CopyFrom(source, 0), 7);  // 0 copies all of source from its beginning
  EXPECT_EQ(whole.CopyFrom(source, 0), 7);
  EXPECT_EQ(Contents(whole), "payloadpayload");
  source.SetPosition(4);
  EXPECT_THROW(whole.CopyFrom(source, 4), EStreamError);  // only three bytes left
}

}  // namespace
