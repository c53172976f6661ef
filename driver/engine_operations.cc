// The operations that run the engine: each builds the run plan of its arguments
// (operation_plans.h), as a script's lines would, and runs it, so the command
// line and scripts share one road to the archives.
#include "base/progress.h"
#include "driver/dry_run_operations.h"
#include "driver/engine_run.h"
#include "driver/operation_plans.h"
#include "driver/operations.h"
#include "driver/progress_totals.h"
#include "driver/run_target.h"
#include "engine/listing/file_system_listing.h"
#include "engine/run/file_system_engine.h"
#include "formats/fat_index.h"
#include "platform/file_system.h"

namespace vestrak {

// The engine runs only if the parser collected tasks, so a script without task lines never locks
// or mounts a file system.
Outcome RunScriptFile(RunContext& context) {
  std::string script = context.Normalized(1, false);
  context.parser.RunFile(script);
  if (!context.parser.plan.tasks.empty()) RunEngine(context, context.parser.plan);
  return Outcome::kCompleted;
}

Outcome RunTaskOperation(RunContext& context) {
  const std::string& operation = context.Arg(1);
  std::string target = context.Normalized(2, false);
  const TargetKind kind = ResolveTarget(target);
  // A target that resolves to nothing is fatal before any plan is built or any engine created.
  if (kind == TargetKind::kNothing) {
    context.Report(MessageKind::kFatal, "Nothing found at " + target);
    return Outcome::kStopped;
  }
  // The operation word picks the plan: "-e" extracts, "-del" deletes, and any other word reaches
  // here as add/replace.
  RunPlan plan = operation == "-e"     ? ExtractPlan(context, target, kind)
                 : operation == "-del" ? DeletePlan(context, target, kind)
                                       : AddReplacePlan(context, target, kind);
  RunEngine(context, plan);
  return Outcome::kCompleted;
}

Outcome RunCreateFs(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  std::string files = context.Normalized(3, false);
  // The dry run branches off before the folder or fifa.fat is created.
  if (context.options.dry_run) return DryRunCreateFs(context, directory, files);
  if (!EnsureDirectory(context, directory, directory + " does not exist. Trying to create",
                       "Failed to create directory: " + directory)) {
    return Outcome::kStopped;
  }
  try {
    // The block destroys fat before the engine mounts the file system it has just created.
    FatIndex fat(directory + "fifa.fat", nullptr);
    fat.CreateEmpty();
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, std::string("Error creating fifa.fat: ") + e.what());
    return Outcome::kStopped;
  }
  context.Report(MessageKind::kHeading, "Creating filelist");
  RunPlan plan = CreateFsPlan(context, directory, files);
  RunEngine(context, plan);
  return Outcome::kCompleted;
}

Outcome RunFix(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  // -fix needs the directory to resolve as a file system, that is with a fifa.fat; anything else
  // stops before a plan is built.
  if (ResolveTarget(directory) != TargetKind::kFileSystem) {
    context.Report(MessageKind::kFatal, directory + ": fifa.fat not found");
    return Outcome::kStopped;
  }
  RunPlan plan = FixPlan(directory);
  RunEngine(context, plan);
  return Outcome::kCompleted;
}

Outcome RunDepackFs(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  std::string output = context.Normalized(3, true);
  if (ResolveTarget(directory) != TargetKind::kFileSystem) {
    context.Report(MessageKind::kFatal, directory + "fifa.fat not found");
    return Outcome::kStopped;
  }
  EngineOptions options = RunEngineOptions(context);
  // Depacking only reads, so the engine opens archives for reading whatever the options say.
  options.access = BigAccess::kRead;
  // This engine is built here rather than through RunEngine: no LockFileSystem and no plan steps,
  // only MountFS followed by the depack.
  FileSystemEngine engine(directory, &context.sink, options);
  engine.MountFS();
  // Before the output folder is made: a file system with nothing to read leaves none.
  if (!FileSystemReadableOrReport(context, engine)) return Outcome::kStopped;
  if (context.options.dry_run) {
    if (!platform::DirectoryExists(output))
      context.Report(MessageKind::kStep, "would create " + output);
  } else if (!EnsureDirectory(context, output,
                              "Directory " + output + " does not exist. Trying to create",
                              "Failed creating " + output)) {
    return Outcome::kStopped;
  }
  uint64_t total = 0;
  // Empty archive slots add 0, so the total counts only archives that are present.
  for (const auto& archive : engine.fs_archives()) total += archive ? StoredBytes(*archive) : 0;
  ProgressJob progress(total);
  DepackFileSystem(engine, output, false, &context.sink);
  return Outcome::kCompleted;
}

}  // namespace vestrak
