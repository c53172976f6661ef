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

struct GamePatternRow {
  const char* mask;
  int32_t fixed_size;         // UnpackedSize, or kKeepSize
  uint8_t fixed_compression;  // Compression, or kKeepCompression
};

// The game types that have a table.
std::span<const char* const> KnownGameTypes();

// The table of "fifa2005", "fifa06", "fm06" or "uefa2005" (exact); empty otherwise.
std::span<const GamePatternRow> GamePatternTable(const std::string& game_type);

struct FatOverride {
  int32_t size = kKeepSize;
  uint8_t compression = kKeepCompression;
};

// The values of the first row matching name, or (kKeepSize, kKeepCompression).
FatOverride FindFatOverride(const std::string& name, const std::string& game_type);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_GAME_PATTERNS_H_
