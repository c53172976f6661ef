// The process exit code of a run, from what happened rather than from the
// prefixes of the lines it printed.
//
//   0  the run completed without a fatal error (warnings alone are fine)
//   1  the usage text, a bad option, or an error no operation handled
//   2  a fatal error was reported, the run stopped on one, or the operation
//      found problems (Outcome::kFailed)
//   3  --strict, and the run reported warnings but no fatal error
#ifndef VESTRAK_DRIVER_EXIT_CODE_H_
#define VESTRAK_DRIVER_EXIT_CODE_H_

#include <cstdint>

#include "driver/run_context.h"

namespace vestrak {

constexpr int kExitSuccess = 0;
constexpr int kExitUsageOrError = 1;
constexpr int kExitFailure = 2;
constexpr int kExitWarnings = 3;

// fatal_errors and warnings are the run's counts of those reports.
int ExitCodeFor(Outcome outcome, int32_t fatal_errors, int32_t warnings, bool strict);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_EXIT_CODE_H_
