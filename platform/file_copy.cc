/*
 * Copies a byte range between two open Files through one heap buffer, using only Seek, ReadExact
 * and Write, while a guard puts each file's position back afterwards, even when the copy throws.
 */
#include "platform/file_copy.h"

#include <algorithm>
#include <memory>

#include "base/error.h"

namespace vestrak::platform {

namespace {

constexpr size_t kCopyBufferSize = size_t{1} << 20;

// Restores a file's position when the copy is done or unwinds.
class KeepPosition {
 public:
  explicit KeepPosition(File& file) : file_(file), position_(file.Position()) {}
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;
  ~KeepPosition() { file_.Seek(position_); }

 private:
  File& file_;
  uint64_t position_;
};

}  // namespace

void CopyFileRangeBuffered(File& source, uint64_t source_offset, File& destination,
                           uint64_t destination_offset, uint64_t n) {
  if (n == 0) return;
  // Taken before the seeks below, so the positions saved are the caller's own.
  KeepPosition keep_source(source);
  KeepPosition keep_destination(destination);
  // The buffer is never larger than n: copying 10 bytes allocates 10, while copying 5 MiB
  // allocates 1 MiB and loops five times.
  const size_t buffer_size = static_cast<size_t>(std::min<uint64_t>(n, kCopyBufferSize));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[buffer_size]);
  source.Seek(source_offset);
  destination.Seek(destination_offset);
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, buffer_size));
    source.ReadExact(buffer.get(), chunk);
    destination.Write(buffer.get(), chunk);
    n -= chunk;
  }
}

}  // namespace vestrak::platform
