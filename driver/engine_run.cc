#include "driver/engine_run.h"

#include "engine/vkr.h"

namespace vestrak {

void RunEngine(RunContext& context, const std::string& fsDir, unsigned steps) {
  TVKR engine(fsDir);
  engine.Eventer = &context.eventer;
  if (steps & kReadOnly) engine.Access = BigAccess::kRead;
  engine.WriteHeaders = (steps & kWriteHeaderFiles) != 0;
  if (steps & kSetGameType) engine.GameType = context.parser.GameType;
  engine.MountFS();
  if (steps & kMountBigs) engine.MountBigs(context.parser.BigMounts);
  if (steps & kPrepareTasks) engine.PrepareTasks(context.parser.Tasks);
  if (steps & kApplyTasks) engine.ApplyTasks();
  if (steps & kWriteFat) engine.WriteFat();
  if (steps & kWriteHeaderFiles) engine.WriteHeaderFiles();
  engine.FinishRun();
}

}  // namespace vestrak
