#include "vcl/stream.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vcl/exception.h"

namespace orvane::vcl {

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // Read is called once, so a short result is an error even if more could follow. A negative count
  // moves nothing.
  const int64_t read = count > 0 ? Read(buffer, count) : 0;
  if (read != std::max<int64_t>(count, 0)) {
    throw EStreamError("Stream read error: " + std::to_string(read) + " of " +
                       std::to_string(count) + " bytes");
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const int64_t written = count > 0 ? Write(buffer, count) : 0;
  if (written != std::max<int64_t>(count, 0)) {
    throw EStreamError("Stream write error: " + std::to_string(written) + " of " +
                       std::to_string(count) + " bytes");
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EStreamError("CopyFrom: negative count " + std::to_string(count));
  // Zero means the whole source from its start; a positive count copies from the current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t copied = 0;
  while (copied < count) {
    // A count of 150000 moves in chunks of 65536, 65536 and 18928 bytes.
    const int64_t n = std::min(count - copied, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += n;
  }
  return copied;
}

}  // namespace orvane::vcl
