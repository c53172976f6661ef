// The one road from a run plan (tasks/run_plan.h) to the archives, for scripts
// and command-line operations alike, real or dry: Create, sink, game type,
// LockFileSystem, MountFS, then the plan's steps among MountBigs, PrepareTasks,
// ApplyTasks, WriteFat and WriteHeaderFiles, in that order, then FinishRun and
// Free. A file system that another run holds ends the run at LockFileSystem,
// with a fatal report.
#ifndef VESTRAK_DRIVER_ENGINE_RUN_H_
#define VESTRAK_DRIVER_ENGINE_RUN_H_

#include "driver/run_context.h"
#include "engine/run/file_system_engine.h"
#include "tasks/run_plan.h"

namespace vestrak {

// Runs plan; the engine fills its tasks' data and sets expanded tasks aside.
void RunEngine(RunContext& context, RunPlan& plan);

// What every engine of the run starts from: the dry run, and the restore
// package (--backup; never in a dry run) with the run's summary.
EngineOptions RunEngineOptions(const RunContext& context);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_ENGINE_RUN_H_
