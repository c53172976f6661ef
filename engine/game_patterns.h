// The game pattern tables: per game type, file masks whose FAT entries carry
// fixed values instead of the measured ones (the games expect them for certain
// model files and setplays.big). The first row whose mask matches an entry's whole
// stored name decides; letter case is ignored, "*" spans "/".
#ifndef VESTRAK_ENGINE_GAME_PATTERNS_H_
#define VESTRAK_ENGINE_GAME_PATTERNS_H_

#include <cstdint>
#include <span>
#include <string>

namespace vestrak {

// "keep the measured value" markers of a row.
constexpr int32_t kKeepSize = 0;
constexpr uint8_t kKeepCompression = 3;

struct Triskrec {
  const char* Mask;
  int32_t FixedSize;         // UnpackedSize, or kKeepSize
  uint8_t FixedCompression;  // Compression, or kKeepCompression
};

// The table of "fifa2005", "fifa06", "fm06" or "uefa2005" (exact); empty otherwise.
std::span<const Triskrec> GamePatternTable(const std::string& gameType);

struct TGamePattern {
  int32_t Size = kKeepSize;
  uint8_t Compression = kKeepCompression;
};

// The values of the first row matching name, or (kKeepSize, kKeepCompression).
TGamePattern FindGamePattern(const std::string& name, const std::string& gameType);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_GAME_PATTERNS_H_
