// The option words a run takes before its script or operation. Each starts with
// "--" and counts only while no file of that name exists, so a script that happens
// to be called "--quiet" still runs as a script.
#ifndef VESTRAK_DRIVER_RUN_OPTIONS_H_
#define VESTRAK_DRIVER_RUN_OPTIONS_H_

#include <string>
#include <vector>

namespace vestrak {

struct RunOptions {
  bool quiet = false;      // --quiet: the console keeps warnings, fatal errors, statistics
  bool strict = false;     // --strict: a run with warnings ends with exit code 3
  bool dry_run = false;    // --dry-run: a plan of the changes instead of the changes
  std::string backup_dir;  // --backup <dir>: what takes the run back; "" when not asked
};

// True when args[i] is an option word: it starts with "--" and names no file.
bool IsOptionWord(const std::vector<std::string>& args, size_t i);

// Takes the option words that stand from args[1] on out of args, so that args[1]
// is the script or operation afterwards. An option word that is not one of the
// above stays (it may be an operation, as "--verify"). Raises vestrak::Error when
// an option lacks its value.
RunOptions TakeRunOptions(std::vector<std::string>& args);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_OPTIONS_H_
