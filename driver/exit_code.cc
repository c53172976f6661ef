#include "driver/exit_code.h"

namespace vestrak {

int ExitCodeFor(Outcome outcome, int32_t fatal_errors, int32_t warnings, bool strict) {
  switch (outcome) {
    case Outcome::kFailed:
    case Outcome::kStopped:
      return kExitFailure;
    case Outcome::kCompleted:
      if (fatal_errors > 0) return kExitFailure;
      break;
    case Outcome::kEndedEarly:
      // Its last line carries the FATAL prefix by tradition, but it is no failure.
      break;
  }
  return strict && warnings > 0 ? kExitWarnings : kExitSuccess;
}

}  // namespace vestrak
