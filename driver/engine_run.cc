/*
 * Runs a run plan on a FileSystemEngine. RunEngineOptions takes dry run, backup and run summary
 * from the context, and RunEngine adds the plan's access, header, game-type and new-file-system
 * settings. The engine then locks the file system, mounts it, runs the plan's enabled steps in a
 * fixed order and finishes.
 */
#include "driver/engine_run.h"

#include <exception>
#include <optional>

#include "base/progress.h"
#include "driver/damage_warning.h"
#include "driver/progress_totals.h"
#include "driver/run_backup.h"
#include "engine/run/file_system_engine.h"

namespace vestrak {

EngineOptions RunEngineOptions(const RunContext& context) {
  EngineOptions options;
  options.dry_run = context.options.dry_run;
  // A backup folder is passed only to a real run, while a backup package is passed whenever the
  // context holds one.
  if (!options.dry_run) options.backup_dir = context.options.backup_dir;
  if (context.backup) options.backup_package = &context.backup->package();
  options.run_summary = RunSummary(context);
  return options;
}

void RunEngine(RunContext& context, RunPlan& plan) {
  const EngineSteps& steps = plan.steps;
  EngineOptions options = RunEngineOptions(context);
  if (steps.read_only) options.access = BigAccess::kRead;
  // Header files are written only when both the plan's steps and the plan itself ask for them.
  const bool write_headers = steps.write_header_files && plan.write_bh;
  options.write_headers = write_headers;
  options.game_type = plan.game_type;
  options.new_file_system = plan.new_file_system;
  FileSystemEngine engine(plan.fs_dir, &context.sink, options);
  // Another run on the file system stops this one before anything is read.
  try {
    engine.LockFileSystem();
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, e.what());
    // Returning here skips MountFS, every step and FinishRun: nothing of the file system is read.
    return;
  }
  engine.MountFS();
  if (steps.warn_about_damage) WarnAboutDamagedArchives(context, engine);
  if (steps.mount_bigs) engine.MountBigs(plan.big_mounts);
  if (steps.prepare_tasks) engine.PrepareTasks(plan.tasks);
  std::optional<ProgressJob> progress;  // from here on: before, the tasks' data is not known
  if (steps.apply_tasks) {
    // The total is taken after PrepareTasks has filled the tasks' data; the optional keeps the job
    // alive through WriteFat and the header writing until the function returns.
    progress.emplace(TaskBytes(plan.tasks));
    engine.ApplyTasks();
  }
  if (steps.write_fat) engine.WriteFat();
  if (write_headers) engine.WriteHeaderFiles();
  engine.FinishRun();
}

}  // namespace vestrak
