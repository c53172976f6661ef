/*
 * Dry runs for -depackbig, -makeover, -createbig and -createfs. Each reports "would ..." steps
 * through context.Report. Archives are opened through OpenArchiveOrReport, which forces read
 * access in a dry run. -createbig and -createfs pass a filling plan to RunEngine, and the engine,
 * given the dry-run option, reports its own steps.
 */
#include "driver/dry_run_operations.h"

#include <exception>
#include <vector>

#include "driver/engine_run.h"
#include "driver/operation_plans.h"
#include "driver/operations.h"
#include "engine/run/file_system_engine.h"
#include "formats/big_change_plan.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

void ReportDirectoryToCreate(RunContext& context, const std::string& directory) {
  // Only a missing directory produces a step, so an existing output folder is not mentioned.
  if (!platform::DirectoryExists(directory))
    context.Report(MessageKind::kStep, "would create " + directory);
}

}  // namespace

Outcome DryRunDepackBig(RunContext& context, const std::string& archive,
                        const std::string& output) {
  ReportDirectoryToCreate(context, output);
  BigArchive big(archive, nullptr);
  // The archive is still opened, so one that cannot be opened stops the dry run with the same
  // fatal report as the real run.
  if (!OpenArchiveOrReport(context, big, BigAccess::kRead)) return Outcome::kStopped;
  for (const BigEntry& entry : big.entries()) {
    context.Report(MessageKind::kStep,
                   "would extract " + entry.name + " to " + output + EscapeName(entry.name));
  }
  return Outcome::kCompleted;
}

void ReportRebuildPlan(RunContext& context, const BigArchive& big) {
  const std::string& file = big.file_name();
  for (int i = 0; i < big.entry_count(); ++i) {
    // Checking stops at the first entry outside the file, giving one warning and no plan; the
    // entries after it are not examined.
    if (big.IsEntryInsideFile(i)) continue;
    context.Report(MessageKind::kWarning, file + ": entry " + std::to_string(i) +
                                              " lies outside the file; the real run refuses "
                                              "the rebuild");
    return;
  }
  const auto length = static_cast<int64_t>(big.stream()->Size());
  // An exception from PlanRebuild becomes a warning here, not a fatal report, so the dry run
  // completes.
  try {
    BigPlan plan = PlanRebuild(file, big.entries(), length);
    context.Report(MessageKind::kStep, "would rewrite " + file + ": " + std::to_string(length) +
                                           " bytes before, " + std::to_string(plan.final_length) +
                                           " after" +
                                           (plan.rewrite ? ", through a temporary file" : ""));
  } catch (const std::exception& e) {
    context.Report(MessageKind::kWarning, std::string(e.what()) + " (the real run stops here)");
  }
}

Outcome DryRunCreateBig(RunContext& context, const std::string& archive, const std::string& files) {
  // An existing archive is reported as replaced by an empty one, because CreateNew in the real run
  // starts it over.
  context.Report(MessageKind::kStep, platform::FileExists(archive)
                                         ? "would replace " + archive + " by a new empty archive"
                                         : "would create " + archive);
  if (files.empty()) return Outcome::kCompleted;
  // The true argument marks the filling plan as a dry run; RunCreateBig passes false for the same
  // call.
  RunPlan plan = FillBigPlan(context, archive, files, true);
  RunEngine(context, plan);
  return Outcome::kCompleted;
}

Outcome DryRunCreateFs(RunContext& context, const std::string& directory,
                       const std::string& files) {
  ReportDirectoryToCreate(context, directory);
  context.Report(MessageKind::kStep, "would create " + directory + "fifa.fat (empty)");
  context.Report(MessageKind::kHeading, "Creating filelist");
  RunPlan plan = CreateFsPlan(context, directory, files);
  // No fifa.fat was created in this dry run, so the plan is flagged as a new file system before
  // the engine reads it.
  plan.new_file_system = true;
  RunEngine(context, plan);
  return Outcome::kCompleted;
}

}  // namespace vestrak
