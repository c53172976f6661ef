#include "codecs/refpack_measure.h"

#include "codecs/refpack_format.h"

namespace vestrak {

using namespace refpack;

std::optional<uint64_t> RefPackProducedSize(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) return std::nullopt;
  uint64_t produced = 0;
  size_t at = kHeaderSize;
  while (at < size) {
    const uint8_t* ip = data + at;
    const size_t available = size - at;
    const size_t b0 = ip[0];
    size_t command, lit, len = 0, dist = 0;
    if (b0 < kMediumCopy) {
      command = 2;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
    } else if (b0 < kLongCopy) {
      command = 3;
      if (available < command) return std::nullopt;
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
    } else if (b0 < kLiteralRun) {
      command = 4;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
    } else {
      command = 1;
      lit = b0 < kEnd ? ((b0 & 0x1F) + 1) * 4 : b0 & 3;
    }
    if (available - command < lit) return std::nullopt;
    produced += lit;
    if (dist > produced) return std::nullopt;
    produced += len;
    at += command + lit;
    if (b0 >= kEnd) break;
  }
  return produced;
}

}  // namespace vestrak
