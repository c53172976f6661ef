/*
 * Checks that refpack::CommandSteps and refpack::CommandStepsPortable agree with each other and
 * with refpack::CommandStep on how many bytes the command at each input position spans, counting
 * its command bytes and literals. The first test pins the step of chosen byte pairs for each form,
 * and the second feeds every pair of bytes and compares at every position. Both calls get input
 * and output buffers kStepGroup bytes longer than the count of positions they are asked for.
 */
#include "codecs/refpack_command_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace vestrak::testing {
namespace {

using refpack::kStepGroup;

TEST(RefPackCommandStepsTest, StepOverCommandBytesAndLiterals) {
  struct Case {
    uint8_t b0, b1, step;
  };
  // A medium command takes its literal count from b1's top two bits, so 0x80 with 0xFF is 3 + 3 =
  // 6; literal run 0xFB is 1 + 112 = 113.
  const Case cases[] = {
      {0x00, 0xFF, 2}, {0x03, 0x00, 5}, {0x7F, 0xC0, 5},    // short: 2 + ll
      {0x80, 0x3F, 3}, {0xBF, 0x40, 4}, {0x80, 0xFF, 6},    // medium: 3 + b1's top bits
      {0xC0, 0xC0, 4}, {0xDF, 0x00, 7}, {0xD2, 0xFF, 6},    // long: 4 + ll
      {0xE0, 0x00, 5}, {0xE1, 0xFF, 9}, {0xFB, 0x80, 113},  // literal run: 1 + 4..112
  };
  for (const Case& c : cases) {
    uint8_t bytes[kStepGroup + 1] = {c.b0, c.b1};
    uint8_t steps[kStepGroup], portable[kStepGroup];
    refpack::CommandSteps(bytes, 1, steps);
    refpack::CommandStepsPortable(bytes, 1, portable);
    EXPECT_EQ(steps[0], c.step) << int{c.b0} << " " << int{c.b1};
    EXPECT_EQ(portable[0], c.step) << int{c.b0} << " " << int{c.b1};
  }
}

TEST(RefPackCommandStepsTest, BothFormsAgreeOnEveryPairOfBytes) {
  // Every b0 followed by every b1, at every position of a group.
  std::vector<uint8_t> bytes;
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      bytes.push_back(static_cast<uint8_t>(b0));
      bytes.push_back(static_cast<uint8_t>(b1));
    }
  }
  // Stopping one byte short of the end gives every position a following byte to read.
  const size_t n = bytes.size() - 1;
  bytes.resize(bytes.size() + kStepGroup);
  std::vector<uint8_t> steps(n + kStepGroup), portable(n + kStepGroup);
  refpack::CommandSteps(bytes.data(), n, steps.data());
  refpack::CommandStepsPortable(bytes.data(), n, portable.data());
  for (size_t k = 0; k < n; ++k) {
    if (bytes[k] >= 0xFC) continue;  // the end command has no step
    ASSERT_EQ(steps[k], refpack::CommandStep(bytes[k], bytes[k + 1])) << k;
    ASSERT_EQ(portable[k], steps[k]) << k;
  }
}

}  // namespace
}  // namespace vestrak::testing
