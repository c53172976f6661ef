/*
 * Holds one fixed row table per game type, chosen by exact name. FindFatOverride scans the chosen
 * table in order with platform::MatchesMask and returns the first matching row's size and
 * compression, or the keep markers when nothing matches or the type is unknown.
 */
#include "engine/game_patterns.h"

#include "platform/mask.h"

namespace vestrak {

namespace {

// Each row is a mask, the fixed UnpackedSize (0 keeps the measured one) and the fixed compression
// (3 keeps the measured one).
constexpr GamePatternRow kFifa2005[] = {
    {"ball____model58__*.o", 99200, 3},
    {"ballhud____model311279296875*.o", 25472, 3},
    {"ball____model8428955078125*.o", 25472, 3},
    {"net_left____model1020191539*.o", 33024, 3},
    {"net_right____model1020191531*.o", 28448, 3},
    {"player____model60*_0.o", 73552, 3},
    {"setplays.big", 21229, 0},
};

constexpr GamePatternRow kUefa2005[] = {
    {"ball____model58__*.o", 99200, 3},
    {"ballhud____model311279296875*.o", 25472, 3},
    {"ball____model8428955078125*.o", 25472, 3},
    {"net_left____model1020191539*.o", 34336, 3},
    {"net_right____model1020191531*.o", 29280, 3},
    {"player____model60*_0.o", 75440, 3},
    {"setplays.big", 18591, 0},
    {"manager____model2086181640625__*.o", 96800, 3},
    {"manager____model3331298828125__*.o", 57328, 3},
    {"managerfe____model896331787109375__*.o", 97040, 3},
};

// Row 7 keeps the measured values of the morph target; standing before row 8 it
// shields that one file from the fixed size of the other m228 models.
// One row a line, in the order that decides.
// clang-format off
constexpr GamePatternRow kFifa06[] = {
    {"m495__*.o", 30000, 3},
    {"m44__*.o", 34720, 3},
    {"m43__*.o", 29472, 3},
    {"m316__*.o", 25360, 3},
    {"m222__*.o", 99104, 3},
    {"m432__*.o", 30000, 3},
    {"m228__morph_target.o", 0, 3},
    {"m228__*.o", 75920, 3},
    {"setplays.big", 18591, 0},
};
// clang-format on

constexpr GamePatternRow kFm06[] = {
    {"player____m228__*.o", 75264, 3},
    {"player____m432__*.o", 30240, 3},
    {"net_right____model1020191531__*.o", 29280, 3},
    {"net_left____model1020191539__*.o", 34336, 3},
    {"ball____model58__*.o", 99200, 3},
    {"ball____model8428955078125__*.o", 25472, 3},
    {"setplays.big", 18591, 0},
};

}  // namespace

std::span<const char* const> KnownGameTypes() {
  // Sorted by name; each must match a name that GamePatternTable tests.
  static constexpr const char* kGameTypes[] = {"fifa2005", "fifa06", "fm06", "uefa2005"};
  return kGameTypes;
}

std::span<const GamePatternRow> GamePatternTable(const std::string& game_type) {
  if (game_type == "fifa2005") return kFifa2005;
  if (game_type == "uefa2005") return kUefa2005;
  if (game_type == "fifa06") return kFifa06;
  if (game_type == "fm06") return kFm06;
  // Any other spelling, including another letter case, gets an empty table, so every entry keeps
  // its measured values.
  return {};
}

FatOverride FindFatOverride(const std::string& name, const std::string& game_type) {
  for (const GamePatternRow& row : GamePatternTable(game_type)) {
    // The first match returns, so order decides: under fifa06, "m228__morph_target.o" stops at its
    // own row with {0, 3}, keeping both measured values, and never reaches the 75920 of
    // "m228__*.o".
    if (platform::MatchesMask(name, row.mask)) return {row.fixed_size, row.fixed_compression};
  }
  return {};
}

}  // namespace vestrak
