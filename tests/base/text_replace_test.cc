#include "base/text_replace.h"

#include <gtest/gtest.h>

#include <random>

namespace vestrak {
namespace {

TEST(ReplaceAllTest, IsLeftToRightWithoutOverlapOrRescan) {
  struct Case {
    std::string text, needle, replacement, expected;
  };
  const Case cases[] = {
      {"xax", "x", "5", "5a5"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      // The replacement is not scanned again for the same needle.
      {"$a$", "$a$", "$a$$a$", "$a$$a$"},
      {"abc", "", "x", "abc"},
      {"abc", "abcd", "x", "abc"},
      {"", "a", "x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.needle, c.replacement, kNoSizeLimit), c.expected)
        << c.text << " / " << c.needle;
  }
}

// Long needles take another search path; it must find what a plain scan finds.
TEST(ReplaceAllTest, WithLongNeedlesMatchesPlainScan) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string needle(33 + random() % 8, 'a');
    for (char& c : needle) c = "ab"[random() % 2];
    std::string text;
    while (text.size() < 400)
      text += (random() % 3 == 0) ? needle : std::string(1, "ab"[random() % 2]);
    std::string expected;
    for (size_t pos = 0; pos < text.size();) {
      if (text.compare(pos, needle.size(), needle) == 0) {
        expected += "#";
        pos += needle.size();
      } else {
        expected += text[pos++];
      }
    }
    ASSERT_EQ(ReplaceAll(text, needle, "#", kNoSizeLimit), expected) << text << " / " << needle;
  }
}

TEST(ReplaceAllTest, RefusesOnlyGrowthPastTheLimit) {
  EXPECT_EQ(ReplaceAll("$a$$a$", "$a$", "1234", 8), "12341234");
  EXPECT_EQ(ReplaceAll("$a$$a$", "$a$", "12345", 8), std::nullopt);
  // A text already over the limit passes as long as it does not grow.
  EXPECT_EQ(ReplaceAll("0123456789$a$", "$a$", "x", 4), "0123456789x");
  EXPECT_EQ(ReplaceAll("0123456789$a$", "$a$", "xyzw", 4), std::nullopt);
}

}  // namespace
}  // namespace vestrak
