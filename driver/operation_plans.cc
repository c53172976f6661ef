#include "driver/operation_plans.h"

#include <optional>

#include "platform/file_system.h"
#include "script/line_lexer.h"
#include "script/script_runner.h"
#include "tasks/plan_builder.h"

namespace vestrak {

namespace {

// The internal name that stores every file found under its own name.
constexpr char kOwnName[] = "*";

// The mount of target, in the form kind says; the id the tasks then name.
std::string MountTarget(PlanBuilder& builder, const std::string& target, TargetKind kind) {
  if (kind == TargetKind::kFileSystem) {
    builder.MountFileSystem(platform::NormalizePath(target, true));
    return "";
  }
  builder.MountBig(target, kBigFormId, false);
  return kBigFormId;
}

// The operation word and BIG number of argument 1: "-ar:5" (or "-ar|5") gives
// "-ar" and 5; a word without a number gives -1.
CommandWord CutOperationWord(const std::string& argument) {
  std::string word = argument;
  for (char& c : word) {
    if (c == ':') c = '|';
  }
  return CutCommandWord(word);
}

}  // namespace

RunPlan AddReplacePlan(const RunContext& context, const std::string& target, TargetKind kind) {
  RunPlan plan;
  PlanBuilder builder(plan, &context.sink);
  const std::string big_id = MountTarget(builder, target, kind);
  if (kind == TargetKind::kFileSystem) builder.SetFshHashing(FshHashing::kRandomOnly);
  const CommandWord word = CutOperationWord(context.Arg(1));
  const int32_t big_number =
      word.number_text ? BigNumberOrReport(*word.number_text, &context.sink) : -1;
  std::optional<TaskOp> op;
  if (word.word == "-r") op = TaskOp::kReplace;
  if (word.word == "-a") op = TaskOp::kAdd;
  if (word.word == "-ar") op = TaskOp::kAddOrReplace;
  // Another word that begins with -a or -r makes no task, as in a script.
  if (!op) return plan;
  builder.AddFileTasks(FileTaskRequest{.op = *op,
                                       .name = kOwnName,
                                       .compress = context.Arg(4) == "-c" || context.Arg(5) == "-c",
                                       .pattern = context.Normalized(3, false),
                                       .big_id = big_id,
                                       .big_number = big_number});
  return plan;
}

RunPlan ExtractPlan(const RunContext& context, const std::string& target, TargetKind kind) {
  RunPlan plan;
  PlanBuilder builder(plan, &context.sink);
  const std::string big_id = MountTarget(builder, target, kind);
  builder.AddExtractTask(context.Arg(3), context.Normalized(4, false), big_id, -1);
  plan.steps.write_fat = false;
  plan.steps.write_header_files = false;
  plan.steps.read_only = true;
  return plan;
}

RunPlan DeletePlan(const RunContext& context, const std::string& target, TargetKind kind) {
  RunPlan plan;
  PlanBuilder builder(plan, &context.sink);
  const std::string big_id = MountTarget(builder, target, kind);
  builder.AddDeleteTask(context.Arg(3), big_id, -1);
  return plan;
}

RunPlan CreateFsPlan(const RunContext& context, const std::string& directory,
                     const std::string& files) {
  RunPlan plan;
  PlanBuilder builder(plan, &context.sink);
  builder.MountFileSystem(directory);
  builder.SetFshHashing(FshHashing::kOff);
  builder.AddFileTasks(
      FileTaskRequest{.op = TaskOp::kAdd, .name = kOwnName, .pattern = files, .big_id = {}});
  plan.steps.mount_bigs = false;
  return plan;
}

RunPlan FillBigPlan(const RunContext& context, const std::string& archive, const std::string& files,
                    bool archive_is_new) {
  RunPlan plan;
  PlanBuilder builder(plan, &context.sink);
  if (archive_is_new) {
    // Whether a file of that name exists does not matter: the run makes a new
    // archive there, which holds nothing.
    plan.big_mounts.push_back(BigMount{archive, kBigFormId, true});
  } else {
    builder.MountBig(archive, kBigFormId, false);
  }
  builder.AddFileTasks(FileTaskRequest{
      .op = TaskOp::kAdd, .name = kOwnName, .pattern = files, .big_id = kBigFormId});
  plan.steps.write_fat = false;
  plan.steps.write_header_files = false;
  return plan;
}

RunPlan FixPlan(const std::string& directory) {
  RunPlan plan;
  plan.fs_dir = directory;
  plan.steps.mount_bigs = false;
  plan.steps.prepare_tasks = false;
  plan.steps.apply_tasks = false;
  plan.steps.warn_about_damage = true;
  return plan;
}

}  // namespace vestrak
