// Writing the compressor's commands. The writers may store up to kWriteSlack
// bytes past the command they write (whole words instead of byte loops), so the
// output buffer carries that much room beyond the worst case.
#ifndef VESTRAK_CODECS_REFPACK_COMMAND_WRITER_H_
#define VESTRAK_CODECS_REFPACK_COMMAND_WRITER_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/refpack_format.h"

namespace vestrak::refpack {

constexpr size_t kWriteSlack = 4;

// Stores the four bytes of `bytes`, lowest first.
inline void StoreBytesLowFirst(uint8_t* op, uint32_t bytes) {
  if constexpr (std::endian::native == std::endian::big) {
    bytes = (bytes >> 24) | ((bytes >> 8) & 0xFF00u) | ((bytes << 8) & 0xFF0000u) | (bytes << 24);
  }
  std::memcpy(op, &bytes, 4);
}

// Appends the pending literals that make up whole literal runs (multiples of 4,
// at most 112 per run) and returns how many are left over (0-3).
inline size_t WriteLiteralRuns(const uint8_t*& literals, size_t pending, uint8_t*& op) {
  while (pending >= 4) {
    const size_t field = std::min<size_t>(pending / 4 - 1, 27);
    const size_t count = (field + 1) * 4;
    *op++ = static_cast<uint8_t>(kLiteralRun + field);
    // Fixed-size pieces: a call to memcpy for a handful of bytes costs more.
    size_t k = 0;
    for (; k + 16 <= count; k += 16) std::memcpy(op + k, literals + k, 16);
    if (k + 8 <= count) {
      std::memcpy(op + k, literals + k, 8);
      k += 8;
    }
    if (k < count) std::memcpy(op + k, literals + k, 4);
    op += count;
    literals += count;
    pending -= count;
  }
  return pending;
}

// Writes the copy command for a match (len 3-1028, offset 1-131072) carrying
// `lit` (0-3) literals, in the shortest form that holds it. The three forms are
// built side by side and one is picked, as the choice is hard to predict.
// Stores 4 bytes; returns the end of the 2-4 that belong to the command.
inline uint8_t* WriteCopy(uint8_t* op, size_t lit, size_t len, size_t offset) {
  const uint32_t d = static_cast<uint32_t>(offset - 1);
  const uint32_t l = static_cast<uint32_t>(len);
  const uint32_t n = static_cast<uint32_t>(lit);
  const uint32_t short_form = ((d >> 8) << 5) | ((l - 3) << 2) | n | ((d & 0xFF) << 8);
  const uint32_t medium_form =
      (kMediumCopy | (l - 4)) | (((n << 6) | (d >> 8)) << 8) | ((d & 0xFF) << 16);
  const uint32_t long_length = l - 5;
  const uint32_t long_form = (kLongCopy | ((d >> 16) << 4) | ((long_length >> 8) << 2) | n) |
                             (((d >> 8) & 0xFF) << 8) | ((d & 0xFF) << 16) |
                             ((long_length & 0xFF) << 24);
  const bool is_short = len <= kShortMaxLength && offset <= kShortMaxDistance;
  const bool is_medium = len <= kMediumMaxLength && offset <= kMediumMaxDistance;
  uint32_t command = is_medium ? medium_form : long_form;
  command = is_short ? short_form : command;
  StoreBytesLowFirst(op, command);
  return op + (is_short ? 2 : is_medium ? 3 : 4);
}

// Appends the 0-3 literals of a copy command, as one word where `readable`
// (the input bytes from literals on) allows.
inline uint8_t* WriteCommandLiterals(uint8_t* op, const uint8_t* literals, size_t lit,
                                     size_t readable) {
  if (readable >= 4) [[likely]] {
    std::memcpy(op, literals, 4);
  } else {
    for (size_t k = 0; k < lit; ++k) op[k] = literals[k];
  }
  return op + lit;
}

// Writes the stream header for `size` bytes of input.
inline uint8_t* WriteHeader(uint8_t* op, size_t size) {
  op[0] = kMagic0;
  op[1] = kMagic1;
  op[2] = static_cast<uint8_t>(size >> 16);
  op[3] = static_cast<uint8_t>(size >> 8);
  op[4] = static_cast<uint8_t>(size);
  return op + kHeaderSize;
}

// Writes the literals data[emitted, i) and the copy of a match found at i.
inline uint8_t* WriteMatch(uint8_t* op, const uint8_t* data, size_t size, size_t emitted, size_t i,
                           size_t length, size_t offset) {
  const uint8_t* literals = data + emitted;
  const size_t lit = WriteLiteralRuns(literals, i - emitted, op);
  op = WriteCopy(op, lit, length, offset);
  return WriteCommandLiterals(op, literals, lit, static_cast<size_t>(data + size - literals));
}

// Writes the `pending` literals left at the end and the end command.
inline uint8_t* WriteEnd(uint8_t* op, const uint8_t* literals, size_t pending) {
  const size_t lit = WriteLiteralRuns(literals, pending, op);
  *op++ = static_cast<uint8_t>(kEnd + lit);
  for (size_t k = 0; k < lit; ++k) *op++ = literals[k];
  return op;
}

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_COMMAND_WRITER_H_
