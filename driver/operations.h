// The command-line operations, one per row of the dispatch table. Each returns
// whether it completed (perhaps finding problems) or stopped on a fatal error it
// reported itself.
#ifndef VESTRAK_DRIVER_OPERATIONS_H_
#define VESTRAK_DRIVER_OPERATIONS_H_

#include "driver/run_context.h"
#include "engine/run/file_system_engine.h"
#include "formats/big_archive.h"

namespace vestrak {

Outcome RunScriptFile(RunContext& context);      // <script file>
Outcome RunListing(RunContext& context);         // -l, -ld
Outcome RunCodecOperation(RunContext& context);  // -compress, -decompress
Outcome RunDepackBig(RunContext& context);       // -depackbig
Outcome RunMakeover(RunContext& context);        // -makeover
Outcome RunCreateBig(RunContext& context);       // -createbig
Outcome RunTaskOperation(RunContext& context);   // -a, -r, -ar (with :N), -e, -del
Outcome RunCreateFs(RunContext& context);        // -createfs
Outcome RunFix(RunContext& context);             // -fix
Outcome RunDepackFs(RunContext& context);        // -depackfs
Outcome RunVerify(RunContext& context);          // --verify (kFailed: exit code 2)
Outcome RunExportPng(RunContext& context);       // --export-png (kFailed: nothing exported)
Outcome RunImportPng(RunContext& context);       // --import-png (kFailed: nothing imported)

// Makes sure an output directory exists: when missing, reports missing_message
// (kWarning) and creates it with its parents. A failure is reported with kFatal as
// "Error creating " + directory + ": " + reason, or as still_missing_message when
// the directory is still absent afterwards; then the result is false.
bool EnsureDirectory(RunContext& context, const std::string& directory,
                     const std::string& missing_message, const std::string& still_missing_message);

// Opens an archive for an operation; a failure is reported with kFatal and the
// result is false (the operation then stops).
bool OpenArchiveOrReport(RunContext& context, BigArchive& big,
                         BigAccess access = BigAccess::kReadWrite);

// For an operation that reads a mounted file system: when none of its archives
// could be opened (each reported by MountFS), reports that with kFatal and
// returns false (the operation then stops).
bool FileSystemReadableOrReport(RunContext& context, const FileSystemEngine& engine);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_OPERATIONS_H_
