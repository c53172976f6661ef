// Tables and selects that turn a command's first four bytes into its fields
// without branches, shared by the decoder and the walk that checks a stream
// without decoding it.
#ifndef VESTRAK_CODECS_REFPACK_COPY_CODES_H_
#define VESTRAK_CODECS_REFPACK_COPY_CODES_H_

#include <cstddef>
#include <cstdint>

#include "codecs/refpack_format.h"

namespace vestrak::refpack {

// Returns a for a short copy command (b0 = 0xxxxxxx, the low byte of w), else b.
// The form mix is unpredictable, so this must be a conditional move, not a jump
// that misses half the time; the compiler turns it into a jump unless told
// otherwise.
inline size_t IfShort(uint32_t w, size_t a, size_t b) {
#if defined(__GNUC__) && defined(__x86_64__)
  asm("testb %b[w], %b[w]\n\tcmovnsq %[a], %[b]" : [b] "+r"(b) : [a] "r"(a), [w] "q"(w) : "cc");
  return b;
#else
  return (w & 0x80) == 0 ? a : b;
#endif
}

inline uint32_t ByteSwap32(uint32_t v) {
#if defined(__GNUC__)
  return __builtin_bswap32(v);
#else
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
#endif
}

// Fields of the three copy forms, indexed by the first command byte b0. With b1
// b2 b3 the bytes after it and be = b0 b1 b2 b3 read as a big-endian number:
//   len  = len + (b3 & len_mask)
//   dist = dist + b1                           short form
//   dist = dist + ((be >> 8) & dist_mask)      medium and long forms
// and the literals follow the command's size bytes. One array per field, so that
// every field is one load at a fixed offset from the same base.
//
// Literal runs and the end command (b0 from kLiteralRun on) have size 1 and no
// copy: length, distance and masks 0, so that a walk over the commands can treat
// every form alike.
struct CopyCodes {
  uint32_t dist[256];
  uint32_t dist_mask[256];
  uint16_t len[256];
  uint8_t len_mask[256];
  uint8_t size[256];
};

constexpr CopyCodes MakeCopyCodes() {
  CopyCodes t{};
  for (uint32_t b0 = 0; b0 < 256; ++b0) {
    if (b0 >= kLiteralRun) {
      t.size[b0] = 1;
    } else if (b0 < kMediumCopy) {
      t.size[b0] = 2;
      t.len[b0] = static_cast<uint16_t>(((b0 >> 2) & 7) + kShortMinLength);
      t.dist[b0] = ((b0 & 0x60) << 3) + 1;
    } else if (b0 < kLongCopy) {
      t.size[b0] = 3;
      t.len[b0] = static_cast<uint16_t>((b0 & 0x3F) + kMediumMinLength);
      t.dist[b0] = 1;
      t.dist_mask[b0] = 0x3FFF;
    } else {
      t.size[b0] = 4;
      t.len[b0] = static_cast<uint16_t>(((b0 & 0x0C) << 6) + kLongMinLength);
      t.len_mask[b0] = 0xFF;
      t.dist[b0] = ((b0 & 0x10) << 12) + 1;
      t.dist_mask[b0] = 0xFFFF;
    }
  }
  return t;
}

inline constexpr CopyCodes kCopyCodes = MakeCopyCodes();

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_COPY_CODES_H_
