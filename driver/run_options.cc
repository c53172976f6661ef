/*
 * Strips the leading option words from the argument list, so that later code finds the script or
 * operation at args[1].
 */
#include "driver/run_options.h"

#include "base/error.h"
#include "platform/file_system.h"

namespace vestrak {

bool IsOptionWord(const std::vector<std::string>& args, size_t i) {
  // A word that names an existing file or folder is never taken as an option.
  return i < args.size() && args[i].starts_with("--") && !platform::NameExists(args[i]);
}

RunOptions TakeRunOptions(std::vector<std::string>& args) {
  RunOptions options;
  // An unknown option word ends the loop and stays in place; --backup also consumes the argument
  // that follows it, so two words are erased.
  while (IsOptionWord(args, 1)) {
    const std::string word = args[1];
    size_t taken = 1;
    if (word == "--quiet") {
      options.quiet = true;
    } else if (word == "--strict") {
      options.strict = true;
    } else if (word == "--dry-run") {
      options.dry_run = true;
    } else if (word == "--backup") {
      if (args.size() < 3 || args[2].empty()) {
        throw Error("--backup needs a folder: vestrak --backup <dir> <script | operation>");
      }
      options.backup_dir = args[2];
      taken = 2;
    } else {
      break;
    }
    args.erase(args.begin() + 1, args.begin() + 1 + static_cast<std::ptrdiff_t>(taken));
  }
  return options;
}

}  // namespace vestrak
