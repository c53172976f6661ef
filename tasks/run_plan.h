// Everything one run does to the archives, as one value: the file system and the
// BIG archives it mounts, the tasks, the settings the tasks were made under, and
// which engine steps run. The script parser fills one from a script; each
// command-line operation that runs the engine builds one from its arguments
// (with PlanBuilder, plan_builder.h); the driver runs it (driver/engine_run.h),
// for real or as a dry run, through one engine sequence.
#ifndef VESTRAK_TASKS_RUN_PLAN_H_
#define VESTRAK_TASKS_RUN_PLAN_H_

#include <string>

#include "tasks/task.h"

namespace vestrak {

// Which of the engine's optional steps run, in the fixed order
// MountFS, MountBigs, PrepareTasks, ApplyTasks, WriteFat, WriteHeaderFiles.
struct EngineSteps {
  bool mount_bigs = true;
  bool prepare_tasks = true;
  bool apply_tasks = true;
  bool write_fat = true;
  // Runs only when the plan's write_bh is set too.
  bool write_header_files = true;
  // Not a step: the run only reads the archives (extraction).
  bool read_only = false;
  // Not a step: after MountFS, warn about archives whose entries lie outside
  // their file or overlap (-fix).
  bool warn_about_damage = false;
};

struct RunPlan {
  std::string fs_dir;  // full path with a trailing separator, or "": no file system
  BigMountList big_mounts;
  TaskList tasks;
  std::string game_type = "fifa06";
  bool write_bh = true;  // the .bh setting (a script's disablebh clears it)
  // The hashing mode and text new tasks take over (fshhashing, fshhash).
  FshHashing fsh_mode = FshHashing::kRetrieveAndRandom;
  std::string fsh_hash;
  EngineSteps steps;
  // A dry run of a file system still to be created: its fifa.fat is mounted
  // empty instead of read.
  bool new_file_system = false;
};

}  // namespace vestrak

#endif  // VESTRAK_TASKS_RUN_PLAN_H_
