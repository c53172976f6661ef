#include "driver/engine_run.h"

#include "engine/file_system_engine.h"

namespace vestrak {

void RunEngine(RunContext& context, const std::string& fs_dir, unsigned steps) {
  FileSystemEngine engine(fs_dir);
  engine.sink = &context.sink;
  if (steps & kReadOnly) engine.access = BigAccess::kRead;
  engine.write_headers = (steps & kWriteHeaderFiles) != 0;
  if (steps & kSetGameType) engine.game_type = context.parser.game_type;
  engine.MountFS();
  if (steps & kMountBigs) engine.MountBigs(context.parser.big_mounts);
  if (steps & kPrepareTasks) engine.PrepareTasks(context.parser.tasks);
  if (steps & kApplyTasks) engine.ApplyTasks();
  if (steps & kWriteFat) engine.WriteFat();
  if (steps & kWriteHeaderFiles) engine.WriteHeaderFiles();
  engine.FinishRun();
}

}  // namespace vestrak
