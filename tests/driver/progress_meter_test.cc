/*
 * Checks HumanBytes and GroupedNumber, the ProgressLine text, and ProgressMeter. ProgressMeter
 * draws that line through an injected clock and writer, no sooner than 0.1 s after Begin or after
 * its last draw. It pads a shorter line over a longer one and blanks the line at the end.
 */
#include "driver/progress_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/byte_units.h"

namespace vestrak {
namespace {

constexpr uint64_t kMiB = 1 << 20;

TEST(ByteUnitsTest, HumanBytesAndGroupedNumbers) {
  const struct {
    uint64_t bytes;
    const char* text;
  } kSizes[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048524, "1023.9 KiB"},
      {1048540, "1.0 MiB"},  // 1023.96 KiB would round to "1024.0 KiB"
      {5 * kMiB / 2, "2.5 MiB"},
      {uint64_t{3} << 30, "3.0 GiB"},
  };
  for (const auto& c : kSizes) EXPECT_EQ(HumanBytes(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1,000");
  EXPECT_EQ(GroupedNumber(50000), "50,000");
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
}

TEST(ProgressLineTest, ShowsDoneOfTotalRateAndTimeLeft) {
  // 12 of 48 MiB in 2 s gives 6 MiB/s, and the 36 MiB left take 6 s, shown as 0:06.
  EXPECT_EQ(ProgressLine(12 * kMiB, 48 * kMiB, 2),
            "  12.0 MiB / 48.0 MiB  25%  6.0 MiB/s  0:06 left");
  EXPECT_EQ(ProgressLine(0, 48 * kMiB, 0), "  0 B / 48.0 MiB  0%  0 B/s");
  // 4000 MiB shows as 3.9 GiB, and 1 MiB of it rounds down to 0%. The 3999 MiB left at 1 MiB/s
  // take 3999 s, shown as 1:06:39.
  EXPECT_EQ(ProgressLine(kMiB, 4000 * kMiB, 1), "  1.0 MiB / 3.9 GiB  0%  1.0 MiB/s  1:06:39 left");
  // No total, or past it (a rewrite copies more than the tasks' data): bytes and rate.
  EXPECT_EQ(ProgressLine(10 * kMiB, 0, 5), "  10.0 MiB  2.0 MiB/s");
  EXPECT_EQ(ProgressLine(10 * kMiB, kMiB, 5), "  10.0 MiB  2.0 MiB/s");
}

// The meter reads now_ as its clock and appends each piece of text it writes to written_, so tests
// move time by hand.
class ProgressMeterTest : public ::testing::Test {
 protected:
  double now_ = 0;
  std::vector<std::string> written_;
  ProgressMeter meter_{[this] { return now_; },
                       [this](std::string_view text) { written_.emplace_back(text); }};
};

TEST_F(ProgressMeterTest, DrawsAtMostTenTimesASecondAndClearsTheLineAtTheEnd) {
  meter_.Begin(10 * kMiB);
  meter_.Advance(kMiB);  // at the start: too early
  now_ += 0.05;
  meter_.Advance(kMiB);
  EXPECT_TRUE(written_.empty());
  now_ += 0.05;
  meter_.Advance(kMiB);  // 0.1 s after the start
  ASSERT_EQ(written_.size(), 1u);
  // 3 MiB in 0.1 s is 30 MiB/s, and the 7 MiB left take about 0.23 s, shown as 0:00. The leading
  // carriage return makes each draw overwrite the last.
  EXPECT_EQ(written_[0], "\r  3.0 MiB / 10.0 MiB  30%  30.0 MiB/s  0:00 left");
  // Nine steps of 0.01 s stay under 0.1 s since the last draw, so nothing is written; the next
  // 0.02 s passes the wait.
  for (int i = 0; i < 9; ++i) {
    now_ += 0.01;
    meter_.Advance(0);
  }
  EXPECT_EQ(written_.size(), 1u);
  now_ += 0.02;
  meter_.Advance(kMiB);
  ASSERT_EQ(written_.size(), 2u);
  meter_.End();
  ASSERT_EQ(written_.size(), 3u);
  // End blanks exactly as many columns as the last line had, not counting its carriage return.
  const size_t width = written_[1].size() - 1;
  EXPECT_EQ(written_[2], "\r" + std::string(width, ' ') + "\r");
  meter_.Advance(kMiB);  // after the end: nothing
  now_ += 1;
  meter_.Advance(kMiB);
  EXPECT_EQ(written_.size(), 3u);
}

TEST_F(ProgressMeterTest, AShorterLineBlanksWhatTheLongerOneLeftAndClearIsIdempotent) {
  meter_.Begin(0);
  now_ += 1;
  meter_.Advance(1000 * kMiB);  // "  1000.0 MiB  1000.0 MiB/s"
  now_ += 100;
  // 1000 MiB over 101 s is about 9.9 MiB/s; the shorter line is padded with blanks to the longer
  // one's length.
  meter_.Advance(0);  // "  1000.0 MiB  9.9 MiB/s": shorter
  ASSERT_EQ(written_.size(), 2u);
  EXPECT_EQ(written_[1].size(), written_[0].size());
  EXPECT_EQ(written_[1].back(), ' ');
  meter_.Clear();
  meter_.Clear();  // nothing on the screen: nothing written
  meter_.End();
  EXPECT_EQ(written_.size(), 3u);
}

TEST_F(ProgressMeterTest, AShortJobShowsNothing) {
  meter_.Begin(kMiB);
  now_ += 0.09;
  // 0.09 s is under the 0.1 s wait, so nothing is ever drawn and End has nothing to blank.
  meter_.Advance(kMiB);
  meter_.End();
  EXPECT_TRUE(written_.empty());
}

}  // namespace
}  // namespace vestrak
