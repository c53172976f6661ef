/*
 * Checks FindFatOverride, which gives the FAT size and compression that a game's pattern table
 * sets for a file name. It also checks the row counts of each game's table. A size of 0 with
 * compression 3 is what both an unmatched name and the morph_target row give.
 */
#include "engine/game_patterns.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

TEST(GamePatternsTest, FirstMatchingRowOfTheGameDecides) {
  struct Case {
    const char* game;
    const char* name;
    int32_t size;
    uint8_t compression;
  };
  const Case cases[] = {
      {"fifa06", "m228__morph_target.o", 0, 3},  // shields the next row
      {"fifa06", "m228__kit.o", 75920, 3},
      {"fifa06", "M228__KIT.O", 75920, 3},   // letter case ignored
      {"fifa06", "data/m228__kit.o", 0, 3},  // the whole name must match
      {"fifa06", "setplays.big", 18591, 0},
      {"fifa2005", "setplays.big", 21229, 0},
      {"fifa2005", "net_right____model1020191531x.o", 28448, 3},
      {"fm06", "net_right____model1020191531x.o", 0, 3},  // fm06 wants "__" before "*"
      {"fm06", "net_right____model1020191531__x.o", 29280, 3},
      {"uefa2005", "managerfe____model896331787109375__a.o", 97040, 3},
      {"tcm2005", "setplays.big", 0, 3},
      {"FIFA06", "setplays.big", 0, 3},  // the game type compares exactly
  };
  for (const Case& c : cases) {
    // An unknown game such as tcm2005 yields the same 0 and 3 as an unmatched name.
    FatOverride pattern = FindFatOverride(c.name, c.game);
    EXPECT_EQ(pattern.size, c.size) << c.game << " " << c.name;
    EXPECT_EQ(pattern.compression, c.compression) << c.game << " " << c.name;
  }
  // Row counts per game; adding or removing a row changes these.
  EXPECT_EQ(GamePatternTable("fifa2005").size(), 7u);
  EXPECT_EQ(GamePatternTable("uefa2005").size(), 10u);
  EXPECT_EQ(GamePatternTable("fifa06").size(), 9u);
  EXPECT_EQ(GamePatternTable("fm06").size(), 7u);
}

}  // namespace
}  // namespace vestrak
