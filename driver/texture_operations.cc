// --export-png and --import-png: the textures of FSH files as PNG pictures, and
// edited pictures back into their FSH file.
#include <exception>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "driver/operations.h"
#include "engine/textures/texture_export.h"
#include "engine/textures/texture_import.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// Joins a count to its word: 1 gives "1 image", 3 gives "3 images".
std::string Counted(size_t number, const std::string& one, const std::string& many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

}  // namespace

// --export-png <FS dir | bigfile | fsh file> [mask] <out dir>
Outcome RunExportPng(RunContext& context) {
  // With four arguments, the third is the mask and the fourth is the output folder; with three,
  // the third is the output folder. An empty Arg(3) means there are fewer than two operands.
  const bool has_mask = !context.Arg(4).empty();
  if (context.Arg(3).empty()) {
    context.Report(MessageKind::kFatal,
                   "--export-png needs a source and an output folder: vestrak --export-png "
                   "<FS dir | bigfile | fsh file> [mask] <out dir>");
    return Outcome::kStopped;
  }
  const std::string source = context.Normalized(2, false);
  const std::string out_dir = context.Normalized(has_mask ? 4 : 3, true);
  TextureExportOptions options;
  // The mask is only expanded by the parser's variables; it is not normalized as the paths are.
  options.mask = has_mask ? context.parser.ExpandVariables(context.Arg(3)) : "";
  options.dry_run = context.options.dry_run;
  options.threads = WorkerThreadCount();
  if (!platform::PathExists(source)) {
    context.Report(MessageKind::kFatal, "Nothing found at " + source);
    return Outcome::kStopped;
  }
  // A dry run creates no output folder; otherwise the folder is made before exporting, and any
  // failure stops the run without statistics.
  if (!options.dry_run && !platform::DirectoryExists(out_dir)) {
    try {
      platform::CreateDirectories(out_dir);
    } catch (const std::exception& e) {
      context.Report(MessageKind::kFatal, "Error creating " + out_dir + ": " + e.what());
      return Outcome::kStopped;
    }
  }
  context.Report(MessageKind::kHeading, "Exporting textures of " + source + " to " + out_dir);
  TextureExportResult result;
  try {
    // The export reports its own steps to the sink; any exception it throws becomes one fatal
    // report.
    result = ExportTextures(source, out_dir, options, &context.sink);
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, e.what());
    return Outcome::kStopped;
  }
  context.log.LogLine(Counted(result.images, "image", "images") + " of " +
                      Counted(result.fsh_files, "FSH file", "FSH files") +
                      (options.dry_run ? " would be exported, " : " exported, ") +
                      std::to_string(result.skipped) + " skipped");
  // Exporting no image counts as failed: the statistics block is still written.
  return result.images == 0 ? Outcome::kFailed : Outcome::kCompleted;
}

// --import-png <fsh file> <png files or out dir>...
Outcome RunImportPng(RunContext& context) {
  if (context.Arg(3).empty()) {
    context.Report(MessageKind::kFatal,
                   "--import-png needs an FSH file and PNG files or their folder: vestrak "
                   "--import-png <fsh file> <png files or out dir>");
    return Outcome::kStopped;
  }
  // Refused because no package saves the FSH file; the check comes before any file is touched.
  if (!context.options.backup_dir.empty()) {
    context.Report(MessageKind::kFatal,
                   "--import-png keeps no restore package: copy the FSH file instead of --backup");
    return Outcome::kStopped;
  }
  const std::string fsh = context.Normalized(2, false);
  std::vector<std::string> inputs;
  // Every argument from the third on is an input, up to the first empty one, which Arg returns
  // past the end.
  for (size_t i = 3; !context.Arg(i).empty(); ++i) inputs.push_back(context.Normalized(i, false));
  if (!platform::FileExists(fsh)) {
    context.Report(MessageKind::kFatal, "Nothing found at " + fsh);
    return Outcome::kStopped;
  }
  context.Report(MessageKind::kHeading, "Importing PNG files into " + fsh);
  TextureImportResult result;
  try {
    result = ImportTextures(fsh, inputs, context.options.dry_run, &context.sink);
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, e.what());
    return Outcome::kStopped;
  }
  // Any problem means nothing was imported: each problem is reported as a warning and the
  // operation fails.
  if (!result.problems.empty()) {
    for (const std::string& problem : result.problems)
      context.Report(MessageKind::kWarning, problem);
    context.log.LogLine("Nothing imported: " + fsh + " is unchanged");
    return Outcome::kFailed;
  }
  std::string summary = Counted(result.imported, "image", "images") + " imported, " +
                        std::to_string(result.unchanged) + " unchanged";
  // No import and no problems still completes, but the summary adds that the file is unchanged.
  if (result.imported == 0) summary += "; " + fsh + " is unchanged";
  context.log.LogLine(summary);
  return Outcome::kCompleted;
}

}  // namespace vestrak
