// -l and -ld: the names of a file system's entries (all of them, or those that
// disagree with fifa.fat) or of one BIG archive, to the console or a list file.
#include "driver/console_text.h"
#include "driver/engine_run.h"
#include "driver/operations.h"
#include "driver/run_target.h"
#include "engine/listing/file_system_listing.h"
#include "engine/run/file_system_engine.h"
#include "formats/big_archive.h"
#include "platform/file_system.h"

namespace vestrak {

Outcome RunListing(RunContext& context) {
  bool all = context.Arg(1) == "-l";
  std::string target = context.Normalized(2, false);
  std::string list_file = context.Arg(3).empty() ? "" : context.Normalized(3, false);
  std::vector<std::string> list;
  bool found = false;  // a file system or an archive was there to list

  const TargetKind kind = ResolveTarget(target);
  if (kind == TargetKind::kFileSystem) {
    EngineOptions options = RunEngineOptions(context);
    options.access = BigAccess::kRead;
    FileSystemEngine engine(target, &context.sink, options);
    engine.MountFS();
    if (!FileSystemReadableOrReport(context, engine)) return Outcome::kStopped;
    list = ListFileSystem(engine, all);
    found = true;
  }
  if (kind == TargetKind::kBigArchive) {
    BigArchive big(target, nullptr);
    if (!OpenArchiveOrReport(context, big, BigAccess::kRead)) return Outcome::kStopped;
    for (const BigEntry& entry : big.entries()) list.push_back(entry.name);
    found = true;
  }
  if (list.empty()) {
    // The line is the same either way; only a missing target is a failure (a
    // file system that agrees with fifa.fat everywhere gives -ld nothing to say).
    context.Report(MessageKind::kFatal, "Nothing found at " + target);
    return found ? Outcome::kEndedEarly : Outcome::kStopped;
  }
  if (!list_file.empty() && context.options.dry_run) {
    context.Report(MessageKind::kStep, "would write the list (" + std::to_string(list.size()) +
                                           " lines) to " + list_file);
  } else if (!list_file.empty()) {
    // One line per entry: a CR or LF inside a name must not start another.
    for (std::string& line : list) line = EscapeLineBreaks(line);
    platform::SaveTextLines(list_file, list);
  } else {
    for (const std::string& line : list) context.log.LogLine(line);
  }
  return Outcome::kCompleted;
}

}  // namespace vestrak
