// Byte order of the file formats. BIG headers, directories and .bh files store
// their integers big-endian (except the little-endian size fields); fifa.fat and
// FSH textures are little-endian throughout. Every field is encoded and decoded here byte by byte,
// so the result never depends on the host's own order or on alignment.
#ifndef VESTRAK_BASE_BYTE_ORDER_H_
#define VESTRAK_BASE_BYTE_ORDER_H_

#include <cstdint>

namespace vestrak {

// Reverses the four bytes of value (big-endian to little-endian and back).
constexpr uint32_t SwapBytes32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// Compiles to one load on little-endian machines (the decoder's hot loop relies
// on it), and is right on any other.
inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void StoreLittleEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
  return uint64_t{LoadLittleEndian32(p)} | (uint64_t{LoadLittleEndian32(p + 4)} << 32);
}

inline void StoreLittleEndian64(uint8_t* p, uint64_t value) {
  StoreLittleEndian32(p, static_cast<uint32_t>(value));
  StoreLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace vestrak

#endif  // VESTRAK_BASE_BYTE_ORDER_H_
