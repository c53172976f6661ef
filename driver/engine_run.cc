#include "driver/engine_run.h"

#include <exception>
#include <optional>

#include "base/progress.h"
#include "driver/damage_warning.h"
#include "driver/progress_totals.h"
#include "driver/run_backup.h"
#include "engine/file_system_engine.h"

namespace vestrak {

EngineOptions RunEngineOptions(const RunContext& context) {
  EngineOptions options;
  options.dry_run = context.options.dry_run;
  if (!options.dry_run) options.backup_dir = context.options.backup_dir;
  if (context.backup) options.backup_package = &context.backup->package();
  options.run_summary = RunSummary(context);
  return options;
}

void RunEngine(RunContext& context, const std::string& fs_dir, unsigned steps) {
  EngineOptions options = RunEngineOptions(context);
  if (steps & kReadOnly) options.access = BigAccess::kRead;
  options.write_headers = (steps & kWriteHeaderFiles) != 0;
  if (steps & kSetGameType) options.game_type = context.parser.game_type;
  FileSystemEngine engine(fs_dir, &context.sink, options);
  // Another run on the file system stops this one before anything is read.
  try {
    engine.LockFileSystem();
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, e.what());
    return;
  }
  engine.MountFS();
  if (steps & kWarnAboutDamage) WarnAboutDamagedArchives(context, engine);
  if (steps & kMountBigs) engine.MountBigs(context.parser.big_mounts);
  if (steps & kPrepareTasks) engine.PrepareTasks(context.parser.tasks);
  std::optional<ProgressJob> progress;  // from here on: before, the tasks' data is not known
  if (steps & kApplyTasks) {
    progress.emplace(TaskBytes(context.parser.tasks));
    engine.ApplyTasks();
  }
  if (steps & kWriteFat) engine.WriteFat();
  if (steps & kWriteHeaderFiles) engine.WriteHeaderFiles();
  engine.FinishRun();
}

}  // namespace vestrak
