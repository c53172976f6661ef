// The driver's half of --backup: the folder checked before anything runs, and a
// package that takes nothing back when the run changed no archive, so the folder
// always ends with a restore.txt.
#ifndef VESTRAK_DRIVER_RUN_BACKUP_H_
#define VESTRAK_DRIVER_RUN_BACKUP_H_

#include <string>

#include "driver/run_context.h"

namespace vestrak {

// The folder given to --backup as a full path with a trailing separator.
// Raises vestrak::Error, before anything is written, when it exists and is not
// an empty folder, or when its path cannot stand in restore.txt.
std::string CheckBackupFolder(const std::string& given);

// After a run with --backup (and without --dry-run) that wrote no package:
// writes one whose restore.txt takes nothing back.
void CompleteBackupFolder(const RunContext& context);

// The run as the user gave it, for the package: "vestrak -r fs a.dat".
std::string RunSummary(const RunContext& context);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_BACKUP_H_
