// The dry runs of the operations that do not reach the archives through the
// engine's ApplyTasks alone: each does every check of the real operation, opens
// archives only to read them, and reports what it would write ("would ...").
#ifndef VESTRAK_DRIVER_DRY_RUN_OPERATIONS_H_
#define VESTRAK_DRIVER_DRY_RUN_OPERATIONS_H_

#include <string>

#include "driver/run_context.h"
#include "formats/big_archive.h"

namespace vestrak {

// -depackbig: every entry and the file it would be written to.
Outcome DryRunDepackBig(RunContext& context, const std::string& archive, const std::string& output);
// -makeover: the rebuild of big (open for reading): its length before and after.
void ReportRebuildPlan(RunContext& context, const BigArchive& big);
// -createbig: the new archive, then the plan of filling it with files (if any).
Outcome DryRunCreateBig(RunContext& context, const std::string& archive, const std::string& files);
// -createfs: the folder and fifa.fat it would create, then the plan of the adds.
Outcome DryRunCreateFs(RunContext& context, const std::string& directory, const std::string& files);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_DRY_RUN_OPERATIONS_H_
