// The task lines: "-r", "-a", "-ar" (one task per file found on disk), "-e" and
// "-del". They only append to tasks; the engine checks the names against the
// archives later.
#include <array>

#include "formats/big_format.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "script/script_runner.h"
#include "script/text_helpers.h"

namespace vestrak {

namespace {

constexpr char kNothingMounted[] = "No file or FS mounted for this operation";

}  // namespace

bool ScriptRunner::HasBigId(const std::string& big_id) const {
  for (const BigMount& mount : big_mounts) {
    if (mount.big_id == big_id) return true;
  }
  return false;
}

// A task line needs the file system or a BIG named by its big_id; reports when
// there is neither.
bool ScriptRunner::MountedFor(const std::string& big_id) const {
  if (!fs_dir.empty() || !big_id.empty()) return true;
  Report(MessageKind::kWarning, kNothingMounted);
  return false;
}

void ScriptRunner::RunFileTask(TaskOp op, const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  std::string name = fields[0];
  const std::string& big_id = fields[2];
  if (!MountedFor(big_id)) return;

  // "name|c" asks for compression; any other text after the "|" (an upper-case
  // C included) stays part of the name.
  bool compress = false;
  const size_t bar = name.find('|');
  if (bar != std::string::npos && bar + 1 < name.size() && name[bar + 1] == 'c') {
    compress = true;
    name.resize(bar);
  }
  if (!big_id.empty() && !HasBigId(big_id)) {
    Report(MessageKind::kWarning, "Invalid ID: " + big_id);
    return;
  }

  const std::string pattern = platform::NormalizePath(fields[1], false);
  const std::string dir = platform::DirectoryPart(pattern);
  // An empty pattern or one that names a directory has no mask to search with.
  std::vector<std::string> found;
  if (!platform::FileNamePart(pattern).empty()) found = platform::FindFiles(pattern, false);
  if (found.empty()) {
    Report(MessageKind::kWarning, "File not found: " + pattern);
    return;
  }

  const bool name_from_file = platform::HasWildcards(name);
  const std::string hash = fsh_hash.substr(0, kTaskHashLength);
  bool appended = false;
  for (std::string& file : found) {
    std::string internal = UnescapeName(name_from_file ? file : name);
    if (task_index_.Contains(tasks, internal, op)) {
      Report(MessageKind::kWarning, "Operation for " + name + " was already defined");
      continue;
    }
    Task task;
    task.op = op;
    task.name = std::move(internal);
    task.file_name = std::move(file);
    task.dir = dir;
    task.compress = compress;
    task.fsh_mode = fsh_mode;
    task.fsh_hash = hash;
    task.big_number = big_number_;
    task.big_id = big_id;
    tasks.push_back(std::move(task));
    appended = true;
  }
  if (!appended) Report(MessageKind::kWarning, "File not found: " + pattern);
}

void ScriptRunner::RunExtractTask(const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  const std::string& big_id = fields[2];
  if (!MountedFor(big_id)) return;
  const std::string target = platform::NormalizePath(fields[1], false);
  if (!big_id.empty() && !HasBigId(big_id)) return;
  Task task;
  task.op = TaskOp::kExtract;
  task.name = fields[0];
  task.file_name = platform::FileNamePart(target);
  task.dir = platform::DirectoryPart(target);
  task.big_number = big_number_;
  task.big_id = big_id;
  tasks.push_back(std::move(task));
}

void ScriptRunner::RunDeleteTask(const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  const std::string& big_id = fields[1];
  if (!MountedFor(big_id)) return;
  if (!big_id.empty() && !HasBigId(big_id)) return;
  Task task;
  task.op = TaskOp::kDelete;
  task.name = fields[0];
  task.big_number = big_number_;
  task.big_id = big_id;
  tasks.push_back(std::move(task));
}

}  // namespace vestrak
