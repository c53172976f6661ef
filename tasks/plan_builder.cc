/*
 * Records mounts and tasks into a caller-owned RunPlan and reports each refused request through
 * the sink; nothing here opens an archive. MountFileSystem and MountBig fill plan_.fs_dir and
 * plan_.big_mounts, and the Add methods check those first, so mounts must come before the task
 * lines that use them. SetFshHashing sets the mode and group text that later file tasks copy into
 * themselves. The task index follows plan_.tasks, so DropTasks clears both together.
 */
#include "tasks/plan_builder.h"

#include <vector>

#include "formats/big_format.h"
#include "image/texture_hash.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/system.h"

namespace vestrak {

namespace {

// Reported by MountedFor when a task has neither a file system nor a big_id to go to.
constexpr char kNothingMounted[] = "No file or FS mounted for this operation";

}  // namespace

void PlanBuilder::Report(MessageKind kind, const std::string& text) const {
  ReportTo(sink_, kind, text);
}

void PlanBuilder::MountFileSystem(const std::string& directory) {
  // A non-empty fs_dir marks a file system as mounted; the first mount wins and later ones change
  // nothing.
  if (!plan_.fs_dir.empty()) {
    Report(MessageKind::kWarning, "FS already mounted");
    return;
  }
  // Whether the directory exists is the engine's question when it mounts.
  plan_.fs_dir = directory;
}

void PlanBuilder::MountBig(const std::string& file, const std::string& big_id, bool is_new) {
  // A new archive must not exist yet and an existing one must; either mismatch refuses the mount
  // before the duplicate checks run.
  if (is_new && platform::FileExists(file)) {
    Report(MessageKind::kWarning, file + " already exists");
    return;
  }
  if (!is_new && !platform::FileExists(file)) {
    Report(MessageKind::kWarning, file + " not found");
    return;
  }
  // Both loops run even after the first one hits, so a request that repeats both a file and an id
  // gets two warnings; each loop stops at its first match.
  bool taken = false;
  for (const BigMount& mount : plan_.big_mounts) {
    if (mount.file_name == file) {
      Report(MessageKind::kWarning, file + " was mounted earlier as " + mount.big_id);
      taken = true;
      break;
    }
  }
  for (const BigMount& mount : plan_.big_mounts) {
    if (mount.big_id == big_id) {
      Report(MessageKind::kWarning,
             "BigID '" + big_id + "' was used earlier for " + mount.file_name);
      taken = true;
      break;
    }
  }
  // Only a mount with a fresh file and a fresh id is recorded.
  if (!taken) plan_.big_mounts.push_back(BigMount{file, big_id, is_new});
}

void PlanBuilder::SetFshHashing(FshHashing mode) {
  // The generator is seeded on every mode change, group mode or not.
  platform::SeedRandomFromClock();
  // Other modes leave fsh_hash as it was; only the mode decides whether tasks use it.
  if (IsGroupMode(mode)) plan_.fsh_hash = NewHashText();
  plan_.fsh_mode = mode;
}

bool PlanBuilder::HasBigId(const std::string& big_id) const {
  for (const BigMount& mount : plan_.big_mounts) {
    if (mount.big_id == big_id) return true;
  }
  return false;
}

bool PlanBuilder::MountedFor(const std::string& big_id) const {
  // Any non-empty big_id passes here; whether that id was mounted is HasBigId's test.
  if (!plan_.fs_dir.empty() || !big_id.empty()) return true;
  Report(MessageKind::kWarning, kNothingMounted);
  return false;
}

void PlanBuilder::AddFileTasks(const FileTaskRequest& request) {
  if (!MountedFor(request.big_id)) return;
  if (!request.big_id.empty() && !HasBigId(request.big_id)) {
    Report(MessageKind::kWarning, "Invalid ID: " + request.big_id);
    return;
  }
  const std::string& pattern = request.pattern;
  // An empty pattern or one that names a directory has no mask to search with.
  std::vector<std::string> found;
  // FileNamePart is empty for a pattern like "/x/", so no search runs and found stays empty.
  if (!platform::FileNamePart(pattern).empty()) found = platform::FindFiles(pattern, false);
  if (found.empty()) {
    Report(MessageKind::kWarning, "File not found: " + pattern);
    return;
  }

  // Without wildcards every file found is stored under the same name, so for a pattern matching
  // three files and name "a.dat" the second and third hit the duplicate test and are skipped with
  // a report.
  const bool name_from_file = platform::HasWildcards(request.name);
  const std::string dir = platform::DirectoryPart(pattern);
  // substr clamps: a text shorter than kTaskHashLength, or empty, is taken whole; a 20-character
  // text is cut to its first 15.
  const std::string hash = plan_.fsh_hash.substr(0, kTaskHashLength);
  bool appended = false;
  // Each file is moved into its task, so found is used up by this loop.
  for (std::string& file : found) {
    std::string internal = UnescapeName(name_from_file ? file : request.name);
    // The index sees every task already in the plan, including those appended earlier in this same
    // loop.
    if (task_index_.Contains(plan_.tasks, internal, request.op)) {
      Report(MessageKind::kWarning, "Operation for " + request.name + " was already defined");
      continue;
    }
    Task task;
    task.op = request.op;
    task.name = std::move(internal);
    task.file_name = std::move(file);
    task.dir = dir;
    task.compress = request.compress;
    task.fsh_mode = plan_.fsh_mode;
    task.fsh_hash = hash;
    task.big_number = request.big_number;
    task.big_id = request.big_id;
    plan_.tasks.push_back(std::move(task));
    appended = true;
  }
  // Reached when every file found was a duplicate; the report reuses the not-found wording even
  // though files matched.
  if (!appended) Report(MessageKind::kWarning, "File not found: " + pattern);
}

void PlanBuilder::AddExtractTask(const std::string& name, const std::string& target,
                                 const std::string& big_id, int32_t big_number) {
  if (!MountedFor(big_id)) return;
  // Unlike AddFileTasks, an unknown big_id is dropped here without a report.
  if (!big_id.empty() && !HasBigId(big_id)) return;
  Task task;
  task.op = TaskOp::kExtract;
  task.name = name;
  // Extract and delete tasks skip the disk check and the duplicate test, so the same extract can
  // be queued twice.
  task.file_name = platform::FileNamePart(target);
  task.dir = platform::DirectoryPart(target);
  task.big_number = big_number;
  task.big_id = big_id;
  plan_.tasks.push_back(std::move(task));
}

void PlanBuilder::AddDeleteTask(const std::string& name, const std::string& big_id,
                                int32_t big_number) {
  if (!MountedFor(big_id)) return;
  if (!big_id.empty() && !HasBigId(big_id)) return;
  Task task;
  task.op = TaskOp::kDelete;
  task.name = name;
  task.big_number = big_number;
  task.big_id = big_id;
  plan_.tasks.push_back(std::move(task));
}

void PlanBuilder::DropTasks() {
  // Resetting matters: extract and delete tasks are appended without consulting the index, so a
  // list cleared and refilled past its old indexed length would pass CatchUp's length check and
  // keep stale keys.
  plan_.tasks.clear();
  task_index_.Reset();
}

}  // namespace vestrak
