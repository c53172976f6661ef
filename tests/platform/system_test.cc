#include "platform/system.h"

#include <sys/resource.h>

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace vestrak::platform {
namespace {

TEST(SystemTest, RaisesOpenFileSoftLimitToHardLimit) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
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
  EXPECT_TRUE(std::regex_match(LocalDateTimeText(),
                               std::regex(R"([0-3]\d/[01]\d/\d{4} [0-2]\d:[0-5]\d)")))
      << LocalDateTimeText();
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
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(RandomBelow(1), 0);
  std::set<uint32_t> words;
  for (int i = 0; i < 100; ++i) words.insert(Random32());
  EXPECT_GT(words.size(), 95u);
}

}  // namespace
}  // namespace vestrak::platform
