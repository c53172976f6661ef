// The fixed order in which every engine-backed operation drives the engine:
// Create, sink, game_type, LockFileSystem, MountFS, MountBigs, PrepareTasks,
// ApplyTasks, WriteFat, WriteHeaderFiles, Free. Create, sink, LockFileSystem,
// MountFS and Free always run; the others only when their flag is given. A
// file system that another run holds ends the run at LockFileSystem, with a
// fatal report.
#ifndef VESTRAK_DRIVER_ENGINE_RUN_H_
#define VESTRAK_DRIVER_ENGINE_RUN_H_

#include <string>

#include "driver/run_context.h"
#include "engine/file_system_engine.h"

namespace vestrak {

enum EngineSteps : unsigned {
  kSetGameType = 1u << 0,
  kMountBigs = 1u << 1,
  kPrepareTasks = 1u << 2,
  kApplyTasks = 1u << 3,
  kWriteFat = 1u << 4,
  kWriteHeaderFiles = 1u << 5,
  kAllEngineSteps = 0x3f,
  // Not a step: the run only reads the archives (extraction).
  kReadOnly = 1u << 6,
  // Not a step: after MountFS, warn about archives whose entries lie outside
  // their file or overlap (-fix).
  kWarnAboutDamage = 1u << 7,
};

void RunEngine(RunContext& context, const std::string& fs_dir, unsigned steps);

// What every engine of the run starts from: the dry run, and the restore
// package (--backup; never in a dry run) with the run's summary.
EngineOptions RunEngineOptions(const RunContext& context);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_ENGINE_RUN_H_
