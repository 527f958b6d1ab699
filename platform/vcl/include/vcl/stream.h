// TStream: an abstract stream of bytes with a position.
#pragma once

#include <cstdint>

#include "vcl/object.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Reads up to count bytes at the position into buffer; returns the number read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes at the position; returns the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position. A position before the beginning raises
  // EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Position() const = 0;
  void SetPosition(int64_t position) { Seek(position, soBeginning); }

  // Read and Write that raise EStreamError unless exactly count bytes move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position (the whole of source, from its beginning, when count
  // is 0) to this stream's position; returns the number copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
