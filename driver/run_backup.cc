#include "driver/run_backup.h"

#include "base/error.h"
#include "engine/backup_package.h"
#include "platform/file_system.h"

namespace vestrak {

std::string CheckBackupFolder(const std::string& given) {
  std::string dir = platform::FullPath(given);
  if (dir.empty() || !platform::IsSeparator(dir.back())) dir += platform::kSeparator;
  if (platform::FileExists(platform::FullPath(given))) {
    throw Error("--backup: " + given +
                " is a file; give a new or empty folder (nothing was changed)");
  }
  if (platform::DirectoryExists(dir) && !platform::FindFiles(dir + "*", true).empty()) {
    throw Error("--backup: " + dir +
                " is not empty; give a new or empty folder, so that no earlier package is "
                "mixed into this one (nothing was changed)");
  }
  const std::string problem = BackupPackage::PathProblem(dir);
  if (!problem.empty()) throw Error("--backup: " + dir + ": " + problem + " (nothing was changed)");
  return dir;
}

void CompleteBackupFolder(const RunContext& context) {
  const std::string& dir = context.options.backup_dir;
  if (dir.empty() || context.options.dry_run || platform::FileExists(dir + "restore.txt")) return;
  BackupPackage package(dir);
  package.Finish(RunSummary(context));
}

std::string RunSummary(const RunContext& context) {
  std::string summary = "vestrak";
  for (size_t i = 1; i < context.args.size(); ++i) {
    const std::string& arg = context.args[i];
    summary += arg.find(' ') == std::string::npos ? " " + arg : " \"" + arg + "\"";
  }
  // A comment line of restore.txt carries it: no line end may cut it.
  for (char& c : summary) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return summary;
}

}  // namespace vestrak
