// Equality masks over blocks of 64 bytes, for the compressor's hot-pair rings:
// bit k of the result is set when byte k of the block equals the given value.
// SSE2 where the target has it (every x86-64), a portable word-wise form
// elsewhere; both give the same masks.
#ifndef VESTRAK_CODECS_REFPACK_BYTE_LANES_H_
#define VESTRAK_CODECS_REFPACK_BYTE_LANES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestrak::refpack {

constexpr size_t kLaneBlock = 64;

inline uint64_t EqualBytesPortable(const uint8_t* block, uint8_t value) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t mask = 0;
  for (size_t word = 0; word < kLaneBlock / 8; ++word) {
    uint8_t bytes[8];
    std::memcpy(bytes, block + 8 * word, 8);
    uint64_t x = 0;  // the eight bytes in memory order, byte 0 lowest
    for (int k = 7; k >= 0; --k) x = (x << 8) | bytes[k];
    x ^= kOnes * value;
    // High bit of each byte that is not zero, without carries between bytes.
    const uint64_t nonzero = (((x & kLow7) + kLow7) | x) & ~kLow7;
    const uint64_t equal = (~nonzero & ~kLow7) >> 7;  // 1 in each equal byte
    // Gathers the eight 0/1 bytes into eight bits, byte 0 lowest.
    mask |= ((equal * 0x0102040810204080ull) >> 56) << (8 * word);
  }
  return mask;
}

#if defined(__SSE2__)
// block must be 16-byte aligned.
inline uint64_t EqualBytesSse2(const uint8_t* block, uint8_t value) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  uint64_t mask = 0;
  for (size_t k = 0; k < kLaneBlock / 16; ++k) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, v)));
    mask |= uint64_t{bits} << (16 * k);
  }
  return mask;
}
#endif

inline uint64_t EqualBytes(const uint8_t* block, uint8_t value) {
#if defined(__SSE2__)
  return EqualBytesSse2(block, value);
#else
  return EqualBytesPortable(block, value);
#endif
}

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_BYTE_LANES_H_
