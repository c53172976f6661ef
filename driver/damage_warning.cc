/*
 * Scans each open archive of the engine's file system for entries that lie outside the archive's
 * length or overlap, and issues one warning per damaged archive. The warning names the first
 * problem, counts the others and says how -fix will behave.
 */
#include "driver/damage_warning.h"

#include <string>
#include <vector>

#include "formats/big_layout.h"
#include "platform/file_system.h"

namespace vestrak {

void WarnAboutDamagedArchives(RunContext& context, const FileSystemEngine& engine) {
  for (const auto& archive : engine.fs_archives()) {
    // Empty slots and archives without a stream have no length to check against, so they are
    // skipped.
    if (!archive || !archive->stream()) continue;
    const uint64_t length = archive->stream()->Size();
    const std::vector<LayoutProblem> problems = FindLayoutProblems(archive->entries(), length);
    if (problems.empty()) continue;
    std::string text = platform::FileNamePart(archive->file_name()) + " is damaged: " +
                       DescribeLayoutProblem(problems.front(), archive->entries(), length);
    if (problems.size() > 1) {
      // With three problems, the first is described and "(and 2 more damaged entries)" follows.
      text += " (and " + std::to_string(problems.size() - 1) + " more damaged entries)";
    }
    context.Report(MessageKind::kWarning,
                   text +
                       ". -fix still writes fifa.fat and the .bh file from its directory as it "
                       "stands; restore the archive from the game disc or a backup, then run "
                       "-fix again");
  }
}

}  // namespace vestrak
