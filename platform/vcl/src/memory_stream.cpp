#include "vcl/memory_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "vcl/exception.h"

namespace {

// Keeps sizes representable as size_t and ptrdiff_t, whatever the platform.
constexpr int64_t kMaxSize = std::numeric_limits<int64_t>::max() / 2;

// Blocks from this size on are backed by huge pages where the system allows: first touching a
// gibibyte in 4 KiB pages costs several times more than the copy into it.
constexpr int64_t kHugePageThreshold = int64_t{8} << 20;

std::string Bytes(int64_t n) {
  return std::to_string(n) + " bytes";
}

// A hint only: the whole pages inside the block.
void AdviseHugePages(unsigned char* block, int64_t capacity) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end =
      (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(capacity)) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

namespace orvane::vcl {

TMemoryStream::~TMemoryStream() {
  std::free(FMemory);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // At or past the end this returns 0, and the buffer is not checked because nothing would be
  // copied.
  if (count <= 0 || FPosition >= FSize) return 0;
  if (buffer == nullptr) throw EStreamError("Memory stream read into a null buffer");
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (buffer == nullptr) throw EStreamError("Memory stream write from a null buffer");
  if (count > kMaxSize - FPosition) {
    throw EStreamError("Memory stream cannot grow to " + Bytes(FPosition) + " plus " +
                       Bytes(count));
  }
  const int64_t end = FPosition + count;
  if (end > FSize) ExtendForWrite(end);
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning:
      break;
    case soCurrent:
      base = FPosition;
      break;
    case soEnd:
      base = FSize;
      break;
    default:
      throw EStreamError("Invalid seek origin " + std::to_string(static_cast<int>(origin)));
  }
  // Tested before adding, so the sum cannot overflow. From an end at 10, an offset of -10 reaches
  // 0 and -11 is refused.
  if ((offset < 0 && offset < -base) || (offset > 0 && offset > kMaxSize - base)) {
    throw EStreamError("Seek to an offset of " + std::to_string(offset) + " from " +
                       std::to_string(base) + " is outside the stream's range");
  }
  FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0 || size > kMaxSize) throw EStreamError("Invalid memory stream size " + Bytes(size));
  // Growing by at least half keeps repeated small writes cheap: needing 8193 bytes with 8192
  // reserved asks for 12288, which Reserve rounds up to 16384.
  if (size > FCapacity) Reserve(std::max(size, FCapacity + FCapacity / 2));
  // Needed for fresh memory and also for old bytes left behind by an earlier shrink, which keeps
  // the block.
  if (size > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(size - FSize));
  FSize = size;
  if (FPosition > FSize) FPosition = FSize;
}

// The bytes about to be written are not zeroed first: only a gap before the position is.
void TMemoryStream::ExtendForWrite(int64_t end) {
  if (end > FCapacity) Reserve(std::max(end, FCapacity + FCapacity / 2));
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
  FSize = end;
}

void TMemoryStream::SetCapacity(int64_t capacity) {
  if (capacity < 0 || capacity > kMaxSize) {
    throw EStreamError("Invalid memory stream capacity " + Bytes(capacity));
  }
  if (capacity > FCapacity) Reserve(capacity, false);
}

void* TMemoryStream::RoomAtEnd(int64_t count) {
  if (count < 0 || FPosition != FSize || count > FCapacity - FSize) return nullptr;
  return FMemory + FSize;
}

void TMemoryStream::Extend(int64_t count) {
  if (count < 0 || FPosition != FSize || count > FCapacity - FSize) {
    throw EStreamError("Memory stream cannot take " + Bytes(count) + " in at its end");
  }
  FSize += count;
  FPosition = FSize;
}

void TMemoryStream::Clear() {
  std::free(FMemory);
  FMemory = nullptr;
  FSize = FPosition = FCapacity = 0;
}

// Growth by writes goes in granules; an explicit capacity is taken as asked (a 4 KiB body whose
// length is known takes 4 KiB, not 8).
void TMemoryStream::Reserve(int64_t capacity, bool granular) {
  constexpr int64_t kGranule = 8 * 1024;
  if (granular) capacity = std::min(kMaxSize, (capacity + kGranule - 1) / kGranule * kGranule);
  void* grown = std::realloc(FMemory, static_cast<size_t>(capacity));
  if (grown == nullptr)
    throw EOutOfMemory("Out of memory growing a memory stream to " + Bytes(capacity));
  FMemory = static_cast<unsigned char*>(grown);
  FCapacity = capacity;
  if (capacity >= kHugePageThreshold) AdviseHugePages(FMemory, capacity);
}

void TMemoryStream::LoadFromStream(TStream& source) {
  const int64_t size = source.Size();
  // Loads the whole source, wherever its position was, and replaces the present contents.
  source.SetPosition(0);
  SetSize(size);
  FPosition = 0;
  if (size > 0) source.ReadBuffer(FMemory, size);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writes everything regardless of this stream's position, which stays put.
  if (FSize > 0) dest.WriteBuffer(FMemory, FSize);
}

}  // namespace orvane::vcl
