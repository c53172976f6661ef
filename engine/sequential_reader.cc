#include "engine/sequential_reader.h"

#include <algorithm>
#include <cstring>

namespace vestrak {

SequentialReader::SequentialReader(const Stream& stream, size_t chunk)
    : stream_(stream), chunk_(std::max<size_t>(chunk, 1)) {}

bool SequentialReader::NextChunk() {
  start_ += filled_;
  filled_ = stream_.ReadAt(start_, chunk_.data(), chunk_.size());
  return filled_ > 0;
}

size_t SequentialReader::Read(uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at < start_) return done + stream_.ReadAt(at, out + done, n - done);
    if (at >= start_ + filled_) {
      if (!NextChunk()) break;
      continue;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, start_ + filled_ - at));
    std::memcpy(out + done, chunk_.data() + (at - start_), take);
    done += take;
  }
  return done;
}

void SequentialReader::ReadToEnd() {
  while (NextChunk()) {
  }
}

}  // namespace vestrak
