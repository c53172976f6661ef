#include "script/label_index.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

// Many look-ups switch the index from scans to its table; both must give the
// first line from the top whose trimmed text equals the label.
TEST(LabelIndexTest, FindsTheFirstTrimmedMatchBeforeAndAfterIndexing) {
  std::vector<std::string> lines = {"trace x", "  :a\t", ":b", ":a", "", "goto :a"};
  LabelIndex index;
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(index.Find(lines, ":a"), 1u);
    EXPECT_EQ(index.Find(lines, ":b"), 2u);
    EXPECT_EQ(index.Find(lines, ""), 4u);
    EXPECT_EQ(index.Find(lines, ":A"), std::nullopt);
    EXPECT_EQ(index.Find(lines, "goto"), std::nullopt);
  }
  lines.insert(lines.begin(), ":b");
  index.Invalidate();
  EXPECT_EQ(index.Find(lines, ":b"), 0u);
  EXPECT_EQ(index.Find(lines, ":a"), 2u);
}

}  // namespace
}  // namespace vestrak
