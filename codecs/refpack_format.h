// Layout of the compressed format, shared by the encoder, the decoder and tests.
//
//   +------+------+----------------------+-----------------------------+
//   | 0x10 | 0xFB | size (24-bit, BE)    | commands ... end command    |
//   +------+------+----------------------+-----------------------------+
//      0      1     2  3  4                5
//
// Every command copies 0-112 literal bytes (they follow its command bytes) and
// then, for the copy forms, len bytes from dist bytes back in the output (1 = the
// last byte written; the run may overlap the bytes it produces). Bits 7..0:
//
//   short   0ddLLLll dddddddd                    len 3-10   dist 1-1024    lit 0-3
//           dd = bits 9-8 of dist-1, LLL = len-3, ll = lit
//   medium  10LLLLLL lldddddd dddddddd           len 4-67   dist 1-16384   lit 0-3
//           LLLLLL = len-4, dddddd = bits 13-8 of dist-1
//   long    110dLLll dddddddd dddddddd LLLLLLLL  len 5-1028 dist 1-131072  lit 0-3
//           d = bit 16 of dist-1, LL = bits 9-8 of len-5
//   literal 111nnnnn (0xE0-0xFB)                 lit = (n + 1) * 4, 4-112, no copy
//   end     111111ll (0xFC-0xFF)                 lit = ll, ends the stream
#ifndef VESTRAK_CODECS_REFPACK_FORMAT_H_
#define VESTRAK_CODECS_REFPACK_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace vestrak::refpack {

constexpr uint8_t kMagic0 = 0x10;
constexpr uint8_t kMagic1 = 0xFB;
constexpr size_t kHeaderSize = 5;

constexpr uint8_t kMediumCopy = 0x80;
constexpr uint8_t kLongCopy = 0xC0;
constexpr uint8_t kLiteralRun = 0xE0;
constexpr uint8_t kEnd = 0xFC;

constexpr size_t kShortMinLength = 3, kShortMaxLength = 10, kShortMaxDistance = 1024;
constexpr size_t kMediumMinLength = 4, kMediumMaxLength = 67, kMediumMaxDistance = 16384;
constexpr size_t kLongMinLength = 5, kLongMaxLength = 1028, kLongMaxDistance = 131072;
constexpr size_t kMaxLiteralRun = 112;  // literal run field 27: (27 + 1) * 4

// Compressor constants; every one of them shapes the output byte for byte.
constexpr size_t kHeadSlots = 65536;    // one per two-byte value
constexpr size_t kChainSlots = 131072;  // position mod 131,072
constexpr int kMaxCandidates = 50;

// Whether the compressor writes a copy for the longest match it found: not for 2
// bytes or less, nor for 3 bytes too far for the short form or 4 bytes too far
// for the medium one.
constexpr bool TakesMatch(size_t length, size_t offset) {
  return length > 2 && !(length == 3 && offset > kShortMaxDistance) &&
         !(length == 4 && offset > kMediumMaxDistance);
}

// Worst case of the compressed size of n input bytes: the header, every byte as a
// literal with one literal-run byte per 112, a last partial run and the end command.
constexpr size_t MaxCompressedSize(size_t n) { return kHeaderSize + n + n / kMaxLiteralRun + 8; }

// Largest command stream that can still be valid for a declared size: no command
// costs more than 5 input bytes for 4 output bytes (a 4-byte literal run), the end
// command adds at most 4. Anything read beyond this cannot change the result.
constexpr size_t MaxValidStreamSize(size_t declared) {
  return kHeaderSize + declared + declared / 4 + 8;
}

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_FORMAT_H_
