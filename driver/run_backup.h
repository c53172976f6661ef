// The driver's half of --backup: the folder checked before anything runs, the
// run's one restore package, which the script's copy and rmdir lines save into
// before they change files and the engine before it changes archives, and its
// completion, so the folder always ends with a restore.txt.
#ifndef VESTRAK_DRIVER_RUN_BACKUP_H_
#define VESTRAK_DRIVER_RUN_BACKUP_H_

#include <string>
#include <vector>

#include "driver/run_context.h"
#include "engine/run/backup_package.h"
#include "script/file_change_watcher.h"

namespace vestrak {

// The folder given to --backup as a full path with a trailing separator.
// Raises vestrak::Error, before anything is written, when it exists and is not
// an empty folder, or when its path cannot stand in restore.txt.
std::string CheckBackupFolder(const std::string& given);

// The package of a run with --backup (never in a dry run). Watching the
// script, it saves every file a copy or rmdir line is about to overwrite or
// remove, wherever it lies, and notes every file the line makes, so that
// restore.txt copies back or removes them; a line whose files restore.txt
// could not carry stops the run (vestrak::Error) before it changes anything.
class RunBackup : public FileChangeWatcher {
 public:
  explicit RunBackup(std::string dir) : package_(std::move(dir)) {}

  BackupPackage& package() { return package_; }
  void BeforeCopy(const std::string& source, const std::string& destination) override;
  void BeforeDelete(const std::string& path) override;

 private:
  void Keep(const std::vector<std::string>& paths);

  BackupPackage package_;
};

// The files a copy would write and a delete would remove (full paths), as
// CopyTree and DeleteTree of platform/file_system.h treat their arguments.
// Raises vestrak::Error for folders nested deeper than any real tree (a link
// that loops back).
std::vector<std::string> CopyTargets(const std::string& source, const std::string& destination);
std::vector<std::string> DeleteTargets(const std::string& path);

// After a run with --backup (and without --dry-run): finishes the package when
// nothing did (the run changed no archive, or stopped after the script changed
// files), so that its restore.txt takes back what was done.
void CompleteBackupFolder(const RunContext& context);

// The run as the user gave it, for the package: "vestrak -r fs a.dat".
std::string RunSummary(const RunContext& context);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_BACKUP_H_
