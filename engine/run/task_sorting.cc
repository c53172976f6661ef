// PrepareTasks, first half: placeholder expansion and the checking and sorting of
// tasks into the per-archive lists. The loading, hashing and compression stages
// are in task_content.cc.
#include <exception>

#include "base/kept_spellings.h"
#include "engine/run/file_system_engine.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/system.h"

namespace vestrak {

namespace {

// An extraction copy needs its target directory; a failure is reported here and
// shows again, with its own message, when the extraction runs.
template <typename ReportFn>
void EnsureDirectory(const std::string& dir, ReportFn report) {
  // An empty directory needs nothing created. A thrown error followed by a still-missing directory
  // gives both messages.
  if (dir.empty() || platform::DirectoryExists(dir)) return;
  try {
    platform::CreateDirectories(dir);
  } catch (const std::exception&) {
    report("Failed creating " + dir + " directory");
  }
  if (!platform::DirectoryExists(dir)) report("Error creating " + dir + " directory");
}

}  // namespace

// Placeholders are expanded before sorting so their copies are sorted too, and the default archive
// is chosen before the first add. FS tasks are dropped without a message when no file system is
// mounted.
void FileSystemEngine::PrepareTasks(TaskList& tasks) {
  Report(MessageKind::kHeading, "Processing tasks");
  Report(MessageKind::kStep, kept::kEvaluatingMasks);
  ExpandPlaceholders(tasks);
  ChooseDefaultAddArchive();
  Report(MessageKind::kStep, "Checking and sorting tasks");
  for (Task& task : tasks) {
    if (task.big_id.empty()) {
      if (fs_mounted_) SortFsTask(task);
    } else {
      SortBigTask(task);
    }
  }

  Report(MessageKind::kHeading, kept::kPreparingFiles);
  Report(MessageKind::kStep, "Loading external files");
  LoadSources();
  ConvertPngTextures();
  Report(MessageKind::kStep, "Calculating FSH hashes");
  // The clock seeds the random generator before hashing, because NewHashText supplies random hash
  // texts.
  platform::SeedRandomFromClock();
  HashTextures();
  Report(MessageKind::kHeading, "Compressing files");
  CompressTasks();
}

void FileSystemEngine::ExpandPlaceholders(TaskList& tasks) {
  // Copies are appended behind the tasks passed in and are not examined again.
  const size_t passed_in = tasks.size();
  for (size_t i = 0; i < passed_in; ++i) {
    if (tasks[i].op != TaskOp::kExtract && tasks[i].op != TaskOp::kDelete) continue;
    if (!platform::HasWildcards(tasks[i].name)) continue;
    if (tasks[i].big_id.empty() && !fs_mounted_) continue;
    const std::vector<const BigArchive*> sources = PlaceholderSources(tasks[i]);
    // The pattern is copied before its op changes, so the copies keep the original op. The copy
    // also means nothing refers into tasks while AppendMatchingEntries pushes onto it.
    const Task pattern = tasks[i];
    tasks[i].op = TaskOp::kSetAside;
    AppendMatchingEntries(pattern, sources, tasks);
  }
}

// The sources are every opened FS archive, or the single mounted BIG the pattern names. If that
// BIG cannot be found, the list is empty.
std::vector<const BigArchive*> FileSystemEngine::PlaceholderSources(const Task& pattern) const {
  std::vector<const BigArchive*> sources;
  if (pattern.big_id.empty()) {
    for (const auto& archive : fs_archives_) {
      if (archive) sources.push_back(archive.get());
    }
  } else {
    int big = FindMountedBig(pattern.big_id, pattern.name);
    if (big >= 0) sources.push_back(mounted_bigs_[big].get());
  }
  return sources;
}

// One copy is made per matching entry per archive, so a name present in two archives yields two
// tasks. Clearing file_name leaves each copy without the pattern's file name.
void FileSystemEngine::AppendMatchingEntries(const Task& pattern,
                                             const std::vector<const BigArchive*>& sources,
                                             TaskList& tasks) {
  auto report = [this](const std::string& text) { Report(MessageKind::kWarning, text); };
  for (const BigArchive* archive : sources) {
    for (const BigEntry& entry : archive->entries()) {
      if (!platform::MatchesMask(entry.name, pattern.name)) continue;
      if (!options_.dry_run) EnsureDirectory(pattern.dir, report);
      Task copy = pattern;
      copy.name = entry.name;
      copy.file_name.clear();
      tasks.push_back(std::move(copy));
    }
  }
}

// Adds without an archive number go to the archive that holds fifa.fat's last
// entry, counted from the entries that archive holds.
void FileSystemEngine::ChooseDefaultAddArchive() {
  // Slot 1 is used when there is no file system or no record. Otherwise the counter starts at the
  // chosen archive's entry count; for example, a last record in slot 3 with 500 entries starts at
  // 500.
  default_slot_ = 1;
  add_counter_ = 0;
  if (fs_mounted_ && !fat_->records().empty()) {
    default_slot_ = fat_->records().back().archive;
    // If the slot is out of range or not opened, the counter stays at 0.
    if (default_slot_ < static_cast<int>(fs_archives_.size()) && fs_archives_[default_slot_]) {
      add_counter_ = fs_archives_[default_slot_]->entry_count();
    }
  }
}

void FileSystemEngine::SortFsTask(Task& task) {
  // Set-aside tasks skip the lookup. After each task the default archive may move on.
  const int found = task.op == TaskOp::kSetAside ? -1 : fat_->Lookup(task.name);
  const int home = found >= 0 ? fat_->records()[found].archive : -1;
  switch (task.op) {
    case TaskOp::kReplace:
      SortFsReplace(task, home);
      break;
    case TaskOp::kAdd:
    case TaskOp::kAddOrReplace:
      SortFsAdd(task, home);
      break;
    case TaskOp::kExtract:
    case TaskOp::kDelete:
      SortFsExtractOrDelete(task, home);
      break;
    default:
      break;
  }
  MoveOnFromFullDefaultArchive();
}

void FileSystemEngine::SortFsReplace(const Task& task, int home) {
  if (home < 0) {
    Report(MessageKind::kWarning, "Error replacing " + task.name + ": no such file found in bigs");
  } else if (CheckSlot(home, "replacing", task.name)) {
    fs_tasks_[home].push_back(task);
  }
}

void FileSystemEngine::SortFsAdd(const Task& task, int home) {
  // An add-or-replace of an existing name becomes a replace in the archive that holds it.
  if (home >= 0 && task.op == TaskOp::kAddOrReplace) {
    if (!CheckSlot(home, "replacing", task.name)) return;
    Task copy = task;
    copy.op = TaskOp::kReplace;
    fs_tasks_[home].push_back(std::move(copy));
    Report(MessageKind::kNote,
           "File '" + task.name + "' found in " + ArchiveName(home) + " and will be replaced");
    return;
  }
  auto added = fs_added_.find(task.name);
  // A plain add of an existing name, or any add of a name already added in this run, is refused.
  // The message names whichever archive holds it.
  if (home >= 0 || added != fs_added_.end()) {
    int where = home >= 0 ? home : added->second;
    Report(MessageKind::kWarning,
           "Error adding " + task.name + ": file exists in " + ArchiveName(where));
    return;
  }
  const bool by_default = task.big_number == -1;
  const int target = by_default ? default_slot_ : task.big_number;
  if (!CheckSlot(target, "adding", task.name)) return;
  // Only plain adds to the default archive count. An add-or-replace there goes in without
  // advancing the counter.
  if (by_default && task.op == TaskOp::kAdd) ++add_counter_;
  Task copy = task;
  copy.op = TaskOp::kAdd;
  fs_tasks_[target].push_back(std::move(copy));
  // Recording the target here is what makes a second add of the same name fail.
  fs_added_.emplace(task.name, target);
  if (task.op == TaskOp::kAddOrReplace) {
    Report(MessageKind::kNote, "File '" + task.name + "' will be added in " + ArchiveName(target));
  }
}

void FileSystemEngine::SortFsExtractOrDelete(const Task& task, int home) {
  const bool extract = task.op == TaskOp::kExtract;
  if (home < 0) {
    Report(MessageKind::kWarning, std::string(extract ? "Error extracting '" : "Error deleting '") +
                                      task.name + "': no such file found in bigs");
  } else if (CheckSlot(home, extract ? "extracting" : "deleting", task.name)) {
    fs_tasks_[home].push_back(task);
  }
}

void FileSystemEngine::MoveOnFromFullDefaultArchive() {
  // The counter must exceed kMaxDefaultAdds, not merely reach it, before the next slot is used and
  // the count restarts at 0.
  if (add_counter_ > kMaxDefaultAdds) {
    ++default_slot_;
    add_counter_ = 0;
  }
}

void FileSystemEngine::SortBigTask(Task& task) {
  // Set-aside tasks and BIG ids that cannot be found are passed over here without a message.
  if (task.op == TaskOp::kSetAside) return;
  const int big = FindMountedBig(task.big_id, task.name);
  if (big < 0) return;
  BigArchive& archive = *mounted_bigs_[big];
  TaskList& list = mounted_tasks_[big];
  const std::string& file = archive.file_name();
  const bool found = archive.FindEntry(task.name) >= 0;
  switch (task.op) {
    case TaskOp::kReplace:
      if (found) {
        list.push_back(task);
      } else {
        Report(MessageKind::kWarning,
               "Error replacing '" + task.name + "' - file not found in " + file);
      }
      break;
    case TaskOp::kAdd:
    case TaskOp::kAddOrReplace:
      SortBigAdd(task, big, found);
      break;
    case TaskOp::kExtract:
    case TaskOp::kDelete:
      if (found) {
        list.push_back(task);
      } else {
        Report(
            MessageKind::kWarning,
            std::string(task.op == TaskOp::kExtract ? "Error extracting '" : "Error deleting '") +
                task.name + "' file not found in " + file);
      }
      break;
    default:
      break;
  }
}

void FileSystemEngine::SortBigAdd(const Task& task, int big, bool found) {
  TaskList& list = mounted_tasks_[big];
  const std::string& file = mounted_bigs_[big]->file_name();
  // A name added earlier in this run counts as present for a second add.
  const bool added = big_added_[big].count(task.name) > 0;
  // Follows the same rules as SortFsAdd, but each mounted BIG keeps its own set of added names and
  // there is no default archive.
  if (found && task.op == TaskOp::kAddOrReplace) {
    Task copy = task;
    copy.op = TaskOp::kReplace;
    list.push_back(std::move(copy));
    Report(MessageKind::kNote, "File '" + task.name + "' will be replaced in " + file);
  } else if (found || added) {
    Report(MessageKind::kWarning,
           "Error adding '" + task.name + "' - file already exists in " + file);
  } else {
    Task copy = task;
    copy.op = TaskOp::kAdd;
    list.push_back(std::move(copy));
    big_added_[big].insert(task.name);
    if (task.op == TaskOp::kAddOrReplace) {
      Report(MessageKind::kNote, "File '" + task.name + "' will be added in " + file);
    }
  }
}

}  // namespace vestrak
