#include "script/endif_scan.h"

#include <gtest/gtest.h>

#include <random>

namespace vestrak {
namespace {

// The one pass must answer for every start line what a scan from that line finds.
TEST(EndifScanTest, EndifFoundFromAgreesWithTheScanFromEveryLine) {
  const char* kinds[] = {"if a == b",   "endif",     "trace x",        "if a == b endif",
                         ";motif here", "  endif  ", "trace endif if "};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines(random() % 12);
    for (std::string& line : lines) line = kinds[random() % std::size(kinds)];
    const std::vector<bool> found = EndifFoundFrom(lines);
    ASSERT_EQ(found.size(), lines.size());
    for (size_t s = 0; s < lines.size(); ++s) {
      EXPECT_EQ(found[s], SkipToEndif(lines, s) < lines.size())
          << "round " << round << " line " << s;
    }
  }
}

}  // namespace
}  // namespace vestrak
