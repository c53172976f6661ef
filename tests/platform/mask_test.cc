#include "platform/mask.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrak::platform {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};

TEST(MaskTest, MatchesWholeNamesIgnoringCase) {
  const MaskCase cases[] = {
      {"data/sceneassets/banner/a.fsh", "data/*.fsh", true},
      {"DATA/X.FSH", "data/*.fsh", true},
      {"x.fsh", "*.FSH", true},
      {"x.fsh.bak", "*.fsh", false},  // whole name, not a prefix
      {"dir/x.fsh", "x.fsh", false},  // not a suffix either
      {"a/b/c", "*", true},           // "*" crosses "/"
      {"", "*", true},
      {"", "?", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"abc", "a*b*c", true},
      {"abxbc", "a*bc", true},  // the star must give back
      {"abxbd", "a*bc", false},
      {"b1", "[a-c]1", true},
      {"B1", "[a-c]1", true},
      {"d1", "[a-c]1", false},
      {"x", "[!x]", false},
      {"y", "[!x]", true},
      {"-", "[a-]", true},   // a "-" at the end is itself
      {"[ab", "[ab", true},  // unclosed "[" is an ordinary character
      {"a", "[]", false},
      {"t_05.fsh", "t_??.fsh", true},
      {"t_5.fsh", "t_??.fsh", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

TEST(MaskTest, SearchPatternTreatsBracketsLiterallyAndDotStarLikeWindows) {
  const MaskCase cases[] = {
      {"[a].big", "[a].big", true},
      {"a.big", "[a].big", false},
      {"ZDATA_01.BIG", "zdata_*.big", true},
      {"readme", "readme.*", true},
      {"readme.txt", "readme.*", true},
      {"noext", "*.*", true},
      {"x.bh", "*.big", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesSearchPattern(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

// Each star would multiply the work of a backtracking matcher; this one
// finishes at once whatever the count.
TEST(MaskTest, HasWildcardsSeesOnlyStarAndQuestionMark) {
  EXPECT_TRUE(HasWildcards("*.dat"));
  EXPECT_TRUE(HasWildcards("a?"));
  EXPECT_FALSE(HasWildcards("a[slash]b"));
}

TEST(MaskTest, HostileMaskDoesNotBacktrackExponentially) {
  std::string name(4000, 'a');
  std::string mask;
  for (int i = 0; i < 200; ++i) mask += "*a";
  EXPECT_FALSE(MatchesMask(name, mask + "b"));
  EXPECT_TRUE(MatchesMask(name, mask));
  EXPECT_FALSE(MatchesSearchPattern(name, mask + "?b"));
}

}  // namespace
}  // namespace vestrak::platform
