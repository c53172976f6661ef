/*
 * Builds the shared Stream helpers on the virtual Read, Write, Seek and Size, and gives an
 * in-memory stream whose Read goes through ReadAt.
 */
#include "base/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/progress.h"

namespace vestrak {

namespace {
constexpr size_t kCopyBufferSize = 1 << 20;
}  // namespace

void Stream::ReadExact(void* buffer, size_t n) {
  if (Read(buffer, n) != n) throw Error(Name() + ": unexpected end of data");
}

std::vector<uint8_t> Stream::ReadAll() {
  Seek(0);
  std::vector<uint8_t> data(Size());
  ReadExact(data.data(), data.size());
  return data;
}

void Stream::WriteZeros(uint64_t n) {
  // One 64 KiB block of zeros, made once, is written as often as n needs; n = 150000 writes 65536,
  // 65536 and then 18928.
  static const std::vector<uint8_t> zeros(64 * 1024, 0);
  while (n > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, zeros.size()));
    Write(zeros.data(), chunk);
    n -= chunk;
  }
}

void CopyStream(Stream& source, Stream& destination, uint64_t n) {
  if (n == 0) return;
  // The buffer is no larger than n, so small copies allocate only what they move. Progress is
  // counted per chunk once it is written.
  size_t buffer_size = static_cast<size_t>(std::min<uint64_t>(n, kCopyBufferSize));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[buffer_size]);
  while (n > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, buffer_size));
    source.ReadExact(buffer.get(), chunk);
    destination.Write(buffer.get(), chunk);
    n -= chunk;
    CountProgress(chunk);
  }
}

size_t MemoryStream::Read(void* buffer, size_t n) {
  const size_t count = ReadAt(position_, buffer, n);
  position_ += count;
  return count;
}

size_t MemoryStream::ReadAt(uint64_t position, void* buffer, size_t n) const {
  if (position >= data_.size()) return 0;
  size_t available = static_cast<size_t>(data_.size() - position);
  size_t count = std::min(n, available);
  if (count > 0) std::memcpy(buffer, data_.data() + position, count);
  return count;
}

void MemoryStream::Write(const void* buffer, size_t n) {
  if (n == 0) return;
  // Writing past the end grows data_ up to end, zero-filling any gap left when the position was
  // sought past the size.
  uint64_t end = position_ + n;
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, n);
  position_ = end;
}

}  // namespace vestrak
