#include "driver/exit_code.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

TEST(ExitCodeTest, FollowsTheOutcomeThenTheCounts) {
  const struct {
    Outcome outcome;
    int32_t fatal_errors;
    int32_t warnings;
    bool strict;
    int expected;
  } kCases[] = {
      {Outcome::kCompleted, 0, 0, false, 0},
      {Outcome::kCompleted, 0, 4, false, 0},  // warnings alone are no failure
      {Outcome::kCompleted, 0, 4, true, 3},
      {Outcome::kCompleted, 0, 0, true, 0},
      {Outcome::kCompleted, 1, 0, false, 2},  // reported a fatal error and went on
      {Outcome::kCompleted, 1, 4, true, 2},   // the failure wins over the warnings
      {Outcome::kFailed, 0, 0, false, 2},
      {Outcome::kStopped, 1, 0, false, 2},
      {Outcome::kStopped, 1, 4, true, 2},
      // "-ld" with nothing to say: its last line is a FATAL one, its outcome success.
      {Outcome::kEndedEarly, 1, 0, false, 0},
      {Outcome::kEndedEarly, 1, 2, true, 3},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExitCodeFor(c.outcome, c.fatal_errors, c.warnings, c.strict), c.expected)
        << "outcome " << static_cast<int>(c.outcome) << ", fatal " << c.fatal_errors
        << ", warnings " << c.warnings << ", strict " << c.strict;
  }
}

}  // namespace
}  // namespace vestrak
