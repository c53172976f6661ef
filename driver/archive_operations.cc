// The operations that call the BIG archive class directly: -depackbig, -makeover
// and -createbig (whose filling stage runs the engine).
#include "base/error.h"
#include "base/progress.h"
#include "driver/dry_run_operations.h"
#include "driver/engine_run.h"
#include "driver/operation_plans.h"
#include "driver/operations.h"
#include "driver/progress_totals.h"
#include "engine/run/file_system_engine.h"
#include "formats/big_archive.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

// Returns true at once when directory exists. Otherwise it warns with missing_message, tries to
// create it and checks again, because creation can return without an exception and still leave no
// directory. Every failure is fatal and returns false, so callers stop before writing anything.
bool EnsureDirectory(RunContext& context, const std::string& directory,
                     const std::string& missing_message, const std::string& still_missing_message) {
  if (platform::DirectoryExists(directory)) return true;
  context.Report(MessageKind::kWarning, missing_message);
  try {
    platform::CreateDirectories(directory);
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, "Error creating " + directory + ": " + e.what());
    return false;
  }
  if (platform::DirectoryExists(directory)) return true;
  context.Report(MessageKind::kFatal, still_missing_message);
  return false;
}

bool OpenArchiveOrReport(RunContext& context, BigArchive& big, BigAccess access) {
  try {
    if (!context.options.dry_run) {
      // Only a real run removes leftover temporary replacement files from the archive's folder; a
      // dry run leaves the folder as it is.
      platform::RemoveStaleReplacementFiles(platform::DirectoryPart(big.file_name()));
    }
    // A dry run always opens for reading, whatever access the caller asked for, so it cannot
    // change the archive.
    big.Open(context.options.dry_run ? BigAccess::kRead : access);
    return true;
  } catch (const std::exception& e) {
    // An exception from the cleanup or from opening becomes a single fatal report and a false
    // return.
    context.Report(MessageKind::kFatal, e.what());
    return false;
  }
}

bool FileSystemReadableOrReport(RunContext& context, const FileSystemEngine& engine) {
  // The run goes on if even one archive is readable; only a file system where none could be opened
  // is fatal.
  if (!engine.NoArchiveReadable()) return true;
  context.Report(MessageKind::kFatal, "No archive of " + engine.fs_dir() +
                                          " could be opened, so nothing was read: see why above, "
                                          "and close the program that holds them or check them "
                                          "with --verify");
  return false;
}

Outcome RunDepackBig(RunContext& context) {
  std::string archive = context.Normalized(2, false);
  std::string output = context.Normalized(3, true);
  // The check runs before the dry-run branch, so a missing archive stops a dry run too.
  if (!platform::FileExists(archive)) {
    context.Report(MessageKind::kFatal, archive + " not found.");
    return Outcome::kStopped;
  }
  if (context.options.dry_run) return DryRunDepackBig(context, archive, output);
  if (!EnsureDirectory(context, output, output + " not found. Trying to create...",
                       "Failed to create: " + output)) {
    return Outcome::kStopped;
  }
  // No sink on purpose: -depackbig's output has never carried the archive's own notes.
  BigArchive big(archive, nullptr);
  if (!OpenArchiveOrReport(context, big, BigAccess::kRead)) return Outcome::kStopped;
  // The progress total is the archive's stored bytes; the job stays alive until the function
  // returns, so it covers the whole extraction.
  ProgressJob progress(StoredBytes(big));
  big.ExtractAll(output, false);
  return Outcome::kCompleted;
}

Outcome RunMakeover(RunContext& context) {
  std::string archive = context.Normalized(2, false);
  if (!platform::FileExists(archive)) {
    // The operation still completes, so its statistics count this fatal error.
    context.Report(MessageKind::kFatal, "File not found: " + archive);
    return Outcome::kCompleted;
  }
  BigArchive big(archive, &context.sink);
  // The archive is opened with the declaration's default access; a dry run still opens it for
  // reading, so open errors stop both kinds of run alike.
  if (!OpenArchiveOrReport(context, big)) return Outcome::kStopped;
  if (context.options.dry_run) {
    ReportRebuildPlan(context, big);
    return Outcome::kCompleted;
  }
  ProgressJob progress(StoredBytes(big));
  big.Rebuild();
  return Outcome::kCompleted;
}

Outcome RunCreateBig(RunContext& context) {
  std::string archive = context.Normalized(2, false);
  // A missing or empty third argument leaves files empty and skips Normalized; only the empty
  // archive is then made.
  std::string files = context.Arg(3).empty() ? "" : context.Normalized(3, false);
  if (context.options.dry_run) return DryRunCreateBig(context, archive, files);
  {
    BigArchive big(archive, nullptr);
    try {
      big.CreateNew();
    } catch (const std::exception& e) {
      context.Report(MessageKind::kFatal, e.what());
      return Outcome::kStopped;
    }
    // The directory of the new, empty archive is written only after CreateNew succeeded; a failed
    // creation has already returned kStopped.
    big.WriteDirectory(true);
  }
  if (!files.empty()) {
    // The false argument marks a real fill; DryRunCreateBig passes true for the same call.
    RunPlan plan = FillBigPlan(context, archive, files, false);
    RunEngine(context, plan);
  }
  return Outcome::kCompleted;
}

}  // namespace vestrak
