// The operations that run the engine: most write a few script lines, exactly as
// a user would, let the parser run them, then drive the engine over the result,
// so the command line and scripts share one road to the archives.
#include "base/progress.h"
#include "driver/dry_run_operations.h"
#include "driver/engine_run.h"
#include "driver/operations.h"
#include "driver/progress_totals.h"
#include "engine/file_system_engine.h"
#include "engine/file_system_listing.h"
#include "formats/fat_index.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// The id under which the BIG form mounts its one archive.
constexpr const char* kBigId = "big01";

std::string CommandWord(const std::string& argument) {
  std::string word = argument;
  for (char& c : word) {
    if (c == ':') c = '|';
  }
  return word;
}

// Lines for -a, -r, -ar and their :N forms.
std::vector<std::string> AddReplaceLines(const RunContext& context, const std::string& target,
                                         bool fs_form) {
  bool compress = context.Arg(4) == "-c" || context.Arg(5) == "-c";
  std::string separator = compress ? "|c, " : ", ";
  std::string task = CommandWord(context.Arg(1)) + " *" + separator + context.Normalized(3, false);
  if (fs_form) return {"mountfs " + target, "fshhashing random_only", task};
  return {"mountbig " + target + ", " + kBigId, task + ", " + kBigId};
}

std::vector<std::string> ExtractLines(const RunContext& context, const std::string& target,
                                      bool fs_form) {
  const std::string& name = context.Arg(3);
  const std::string& external = context.Arg(4);
  if (fs_form) return {"mountfs " + target, "-e " + name + "," + external};
  return {"mountbig " + target + ", " + kBigId, "-e " + name + "," + external + "," + kBigId};
}

std::vector<std::string> DeleteLines(const RunContext& context, const std::string& target,
                                     bool fs_form) {
  const std::string& name = context.Arg(3);
  if (fs_form) return {"mountfs " + target, "-del " + name};
  return {"mountbig " + target + ", " + kBigId, "-del " + name + ", " + kBigId};
}

}  // namespace

Outcome RunScriptFile(RunContext& context) {
  std::string script = context.Normalized(1, false);
  context.parser.RunFile(script);
  if (!context.parser.tasks.empty()) {
    unsigned steps = kAllEngineSteps;
    if (!context.parser.write_bh) steps &= ~kWriteHeaderFiles;
    RunEngine(context, context.parser.fs_dir, steps);
  }
  return Outcome::kCompleted;
}

Outcome RunTaskOperation(RunContext& context) {
  const std::string& operation = context.Arg(1);
  std::string target = context.Normalized(2, false);
  bool fs_form = platform::FileExists(target + "fifa.fat");
  bool big_form = !fs_form && platform::FileExists(target);
  if (!fs_form && !big_form) {
    context.Report(MessageKind::kFatal, "Nothing found at " + target);
    return Outcome::kStopped;
  }
  std::vector<std::string> lines;
  unsigned steps = kAllEngineSteps;
  if (operation == "-e") {
    lines = ExtractLines(context, target, fs_form);
    steps = kSetGameType | kMountBigs | kPrepareTasks | kApplyTasks | kReadOnly;
  } else if (operation == "-del") {
    lines = DeleteLines(context, target, fs_form);
  } else {
    lines = AddReplaceLines(context, target, fs_form);
  }
  context.parser.RunLines(lines);
  RunEngine(context, context.parser.fs_dir, steps);
  return Outcome::kCompleted;
}

Outcome RunCreateFs(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  std::string files = context.Normalized(3, false);
  if (context.options.dry_run) return DryRunCreateFs(context, directory, files);
  if (!EnsureDirectory(context, directory, directory + " does not exist. Trying to create",
                       "Failed to create directory: " + directory)) {
    return Outcome::kStopped;
  }
  try {
    FatIndex fat(directory + "fifa.fat", nullptr);
    fat.CreateEmpty();
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, std::string("Error creating fifa.fat: ") + e.what());
    return Outcome::kStopped;
  }
  context.Report(MessageKind::kHeading, "Creating filelist");
  std::vector<std::string> lines = {"mountfs " + directory, "fshhashing off", "-a *," + files};
  context.parser.RunLines(lines);
  RunEngine(context, context.parser.fs_dir, kAllEngineSteps & ~kMountBigs);
  return Outcome::kCompleted;
}

Outcome RunFix(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  if (!platform::FileExists(directory + "fifa.fat")) {
    context.Report(MessageKind::kFatal, directory + ": fifa.fat not found");
    return Outcome::kStopped;
  }
  RunEngine(context, directory, kWriteFat | kWriteHeaderFiles | kWarnAboutDamage);
  return Outcome::kCompleted;
}

Outcome RunDepackFs(RunContext& context) {
  std::string directory = context.Normalized(2, true);
  std::string output = context.Normalized(3, true);
  if (!platform::FileExists(directory + "fifa.fat")) {
    context.Report(MessageKind::kFatal, directory + "fifa.fat not found");
    return Outcome::kStopped;
  }
  EngineOptions options = RunEngineOptions(context);
  options.access = BigAccess::kRead;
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
  for (const auto& archive : engine.fs_archives()) total += archive ? StoredBytes(*archive) : 0;
  ProgressJob progress(total);
  DepackFileSystem(engine, output, false, &context.sink);
  return Outcome::kCompleted;
}

}  // namespace vestrak
