/*
 * Tests for FindLayoutProblems and DescribeLayoutProblem. FindLayoutProblems checks directory
 * entries against a file length and reports entries that are cut short, that lie outside the file,
 * or that overlap another entry. DescribeLayoutProblem turns one report into a sentence that names
 * the entries with their offsets and sizes. Summary flattens the reports into one short string, so
 * each case needs only a single comparison.
 */
#include "formats/big_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrak {
namespace {

// Problems as "damage:index[/other][xcount]" for one-line comparison.
std::string Summary(const std::vector<LayoutProblem>& problems) {
  // Joins the reports with spaces, each as its kind, the index, "/other" when other is set, and
  // "xN" when the count exceeds 1; for example, entry 1 overlapping entry 0 gives "overlap:1/0".
  std::string text;
  for (const LayoutProblem& p : problems) {
    if (!text.empty()) text += " ";
    text += p.damage == LayoutDamage::kTruncated     ? "cut:"
            : p.damage == LayoutDamage::kOutsideFile ? "outside:"
                                                     : "overlap:";
    text += std::to_string(p.index);
    if (p.other >= 0) text += "/" + std::to_string(p.other);
    if (p.count > 1) text += "x" + std::to_string(p.count);
  }
  return text;
}

TEST(BigLayoutTest, NamesEachKindOfDamage) {
  // In "cut inside the first of three", a ends at 556 but the file ends at 300, so one report
  // covers entry 0 with a count of 3; an offset of 90000 in a 522-byte file counts as outside
  // rather than cut.
  const struct {
    const char* name;
    std::vector<BigEntry> entries;
    uint64_t length;
    const char* expected;
  } kCases[] = {
      {"whole", {{"a", 256, 10}, {"b", 512, 300}, {"e", 812, 0}}, 812, ""},
      {"directory order differs from file order", {{"b", 512, 10}, {"a", 256, 10}}, 768, ""},
      {"cut inside the last entry", {{"a", 256, 10}, {"b", 512, 300}}, 600, "cut:1"},
      {"cut inside the first of three",
       {{"a", 256, 300}, {"b", 768, 10}, {"c", 1024, 10}},
       300,
       "cut:0x3"},
      {"cut in the padding", {{"a", 256, 10}, {"b", 512, 10}}, 300, "cut:1"},
      {"empty entry at the very end", {{"a", 256, 10}, {"e", 266, 0}}, 266, ""},
      {"empty entry past the end", {{"a", 256, 10}, {"e", 300, 0}}, 266, "cut:1"},
      {"one wild offset among good entries",
       {{"a", 256, 10}, {"w", 90000, 5}, {"c", 512, 10}},
       522,
       "outside:1"},
      {"offset with its top bit set", {{"a", 256, 10}, {"w", -256, 5}}, 266, "outside:1"},
      {"overlap", {{"a", 256, 300}, {"b", 512, 10}}, 768, "overlap:1/0"},
      {"shared data", {{"a", 256, 10}, {"b", 256, 10}}, 512, "overlap:1/0"},
      {"inside a long entry",
       {{"a", 256, 1000}, {"b", 300, 10}, {"c", 600, 10}},
       1256,
       "overlap:1/0 overlap:2/0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Summary(FindLayoutProblems(c.entries, c.length)), c.expected) << c.name;
  }
}

TEST(BigLayoutTest, DescriptionsNameTheEntriesAndTheirPlaces) {
  const std::vector<BigEntry> entries = {{"a.dat", 256, 300}, {"b.dat", 512, 10}, {"c", 768, 5}};
  // b's range, 512 to 522, lies inside a's range, 256 to 556, so entry 1 is reported against entry
  // 0.
  EXPECT_EQ(DescribeLayoutProblem({LayoutDamage::kOverlap, 1, 0}, entries, 800),
            "entry 1 \"b.dat\" (offset 512, size 10) overlaps entry 0 \"a.dat\" (offset 256, "
            "size 300)");
  // Entry 2 starts at 768, past the file's 700 bytes.
  EXPECT_EQ(DescribeLayoutProblem({LayoutDamage::kOutsideFile, 2}, entries, 700),
            "entry 2 \"c\" lies outside the file (offset 768, size 5; the file has 700 bytes)");
  // A count of 2 appears as the entry itself "and 1 more" stored after it.
  EXPECT_EQ(DescribeLayoutProblem({LayoutDamage::kTruncated, 1, -1, 2}, entries, 515),
            "the file is cut short: it ends at byte 515, but entry 1 \"b.dat\" (offset 512, size "
            "10) and 1 more stored after it lie past that");
}

}  // namespace
}  // namespace vestrak
