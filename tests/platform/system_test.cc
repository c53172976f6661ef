/*
 * Checks several process-wide helpers. RaiseOpenFileLimit lifts the soft open-file limit to the
 * hard limit. The local date and time come out in a fixed 16-character shape, and the console line
 * end is a newline. RandomBelow stays within its range.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>
#include <string>

namespace vestrak::platform {
namespace {

TEST(SystemTest, RaisesOpenFileSoftLimitToHardLimit) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  // The soft limit is first lowered to 32, which needs a hard limit above it; 64 leaves room.
  if (original.rlim_max < 64) GTEST_SKIP() << "hard limit too low to lower the soft one";
  rlimit lowered = original;
  lowered.rlim_cur = 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  RaiseOpenFileLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, original.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &original);
}

TEST(SystemTest, DateTimeUsesFixedSeparators) {
  std::string text = LocalDateTimeText();
  const std::string shape = "00/00/0000 00:00";
  ASSERT_EQ(text.size(), shape.size()) << text;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0') {
      EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    } else {
      EXPECT_EQ(text[i], shape[i]) << text;
    }
  }
  EXPECT_STREQ(kConsoleLineEnd, "\n");
}

TEST(SystemTest, RandomBelowCoversItsRangeOnly) {
  SeedRandomFromClock();
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int32_t value = RandomBelow(10);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 10);
    seen.insert(value);
  }
  // 2000 draws from 10 values will almost surely show all ten, so seeing fewer points at a skewed
  // range.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(RandomBelow(1), 0);
  std::set<uint32_t> words;
  for (int i = 0; i < 100; ++i) words.insert(Random32());
  // Up to four repeats among 100 32-bit draws are allowed, to leave room for chance collisions.
  EXPECT_GT(words.size(), 95u);
}

}  // namespace
}  // namespace vestrak::platform
