// The run plans of the command-line operations that run the engine, built from
// their arguments with the same plan builder the script's lines use, so that an
// operation and the script line that says the same give the same tasks. Names
// reach the plan as the bytes given: an internal name as typed, a path expanded
// by the predefined variables and made a full path (RunContext::Normalized).
#ifndef VESTRAK_DRIVER_OPERATION_PLANS_H_
#define VESTRAK_DRIVER_OPERATION_PLANS_H_

#include <string>

#include "driver/run_context.h"
#include "driver/run_target.h"
#include "tasks/run_plan.h"

namespace vestrak {

// The id under which an operation on one BIG archive mounts it.
inline constexpr char kBigFormId[] = "big01";

// -a, -r, -ar (each with an optional ":N") on target: the files of argument 3,
// stored compressed when argument 4 or 5 is "-c". The file-system form hashes
// replaced and added textures with random texts.
RunPlan AddReplacePlan(const RunContext& context, const std::string& target, TargetKind kind);
// -e on target: internal name argument 3 into file argument 4.
RunPlan ExtractPlan(const RunContext& context, const std::string& target, TargetKind kind);
// -del on target: internal name argument 3.
RunPlan DeletePlan(const RunContext& context, const std::string& target, TargetKind kind);
// -createfs: files (a full path, a mask in its last component) added to the
// file system in directory, without hashing textures.
RunPlan CreateFsPlan(const RunContext& context, const std::string& directory,
                     const std::string& files);
// -createbig's filling: files added to archive. archive_is_new: the archive is
// still to be made (the dry run), so it is mounted as one that holds nothing.
RunPlan FillBigPlan(const RunContext& context, const std::string& archive, const std::string& files,
                    bool archive_is_new);
// -fix: fifa.fat and the .bh files of directory rebuilt from its archives.
RunPlan FixPlan(const std::string& directory);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_OPERATION_PLANS_H_
