// TMemoryStream: a stream held in one contiguous block of memory.
//
// Writing past the end extends the stream; the capacity grows geometrically, so appending is
// amortised O(1) per byte. A failed allocation raises EOutOfMemory; a size beyond what memory
// can address raises EStreamError. Bytes between the old end and a later write or SetSize are
// zero.
#pragma once

#include <cstdint>

#include "vcl/stream.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }
  // Keeps the contents up to the new size; the position is clamped to it.
  void SetSize(int64_t size) override;
  int64_t Position() const override { return FPosition; }

  // The bytes of the stream (nullptr while nothing was ever allocated). Valid until the next
  // call that changes the size.
  void* Memory() { return FMemory; }
  const void* Memory() const { return FMemory; }
  // Allocates room for `capacity` bytes without changing the contents, so that writes up to it
  // neither move nor copy them (a smaller value leaves the capacity as it is). Unlike growth by
  // writes, the capacity is not rounded up.
  void SetCapacity(int64_t capacity);
  int64_t Capacity() const { return FCapacity; }
  // Room for `count` bytes at the end of the stream, where the position is, inside the capacity
  // (nullptr otherwise). The caller fills part of it; Extend then takes that many bytes in, as a
  // write of them would, without copying them. Valid until the next call that changes the size.
  void* RoomAtEnd(int64_t count);
  void Extend(int64_t count);
  // Size and position 0; the memory is released.
  void Clear();

  // Replaces the contents with the whole of source; the position ends at 0.
  void LoadFromStream(TStream& source);
  // Writes the whole contents to dest at dest's position.
  void SaveToStream(TStream& dest) const;

 private:
  void Reserve(int64_t capacity, bool granular = true);
  void ExtendForWrite(int64_t end);

  unsigned char* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  int64_t FCapacity = 0;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
