// ApplyTasks: the one step that changes archives. Each archive gets all of its
// changes in one ApplyChanges batch, after its extractions.
#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "engine/run/file_system_engine.h"
#include "platform/file_system.h"

namespace vestrak {

// In a dry run PlanTasks only reports and nothing is written. Otherwise the steps go in a set
// order: the restore package, then the journal, then the file-system slots by number, then the
// mounted BIGs. DeleteTempFiles runs only when no batch threw.
void FileSystemEngine::ApplyTasks() {
  if (options_.dry_run) {
    PlanTasks();
    return;
  }
  // A fresh guard for this run's extractions; CollectBatch passes it to every ExtractEntry call.
  output_guard_ = FileSystemFilesGuard();
  // WriteBackup collects each batch as CollectBatch does below. If it throws, no journal is begun
  // and no archive is touched.
  if (!options_.backup_dir.empty()) WriteBackup();
  BeginJournal();
  // Lists the slots whose archive this run created, so the catch below can remove those left
  // empty.
  std::vector<size_t> created_slots;
  try {
    for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
      TaskList& list = fs_tasks_[slot];
      if (list.empty()) continue;
      const std::string name = ArchiveName(static_cast<int>(slot));
      // An empty slot means no archive is open there. If it cannot be created, the slot's loaded
      // data is freed and the other slots still run.
      if (!fs_archives_[slot]) {
        if (!CreateArchive(slot, name)) {
          ReleaseData(list);
          continue;
        }
        created_slots.push_back(slot);
      }
      Report(MessageKind::kHeading, "Processing " + name);
      // True marks the file-system side, which only changes how extraction messages are worded
      // ("Extracting " against "Extracting: ").
      ApplyToArchive(*fs_archives_[slot], list, name, true);
      Report(MessageKind::kStep, "Freeing files loaded for " + name);
      // The streams must live until ApplyChanges has run; freeing them per archive keeps only one
      // archive's loaded files in memory.
      ReleaseData(list);
    }
    for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
      TaskList& list = mounted_tasks_[big];
      // A mounted BIG that is not open is skipped along with its tasks.
      if (list.empty() || !mounted_bigs_[big]) continue;
      const std::string file = mounted_bigs_[big]->file_name();
      Report(MessageKind::kHeading, "Processing " + file);
      ApplyToArchive(*mounted_bigs_[big], list, file, false);
      Report(MessageKind::kStep, "Freeing files loaded for " + file);
      ReleaseData(list);
    }
  } catch (...) {
    // Whatever ends the run (a failed batch, a log that cannot be written), an
    // archive it created and left empty goes again: its name is free as before
    // the run, as the repair of a stopped run leaves it.
    for (size_t slot : created_slots) RemoveEmptyArchive(slot);
    throw;
  }
  // Reached only when every archive's batch went through.
  Report(MessageKind::kStep, "Deleting temporary files ");
  DeleteTempFiles();
}

// Returns false, after a warning, when the file is already there or CreateNew throws. The slot
// gets the archive only on success, so after a failure it stays empty.
bool FileSystemEngine::CreateArchive(size_t slot, const std::string& name) {
  // A file that is there but failed to open is someone's data: never replace
  // it by a new empty archive.
  if (platform::PathExists(fs_dir_ + name)) {
    Report(MessageKind::kWarning,
           "Failed creating " + name + ": the file exists but could not be opened");
    return false;
  }
  Report(MessageKind::kNote, "File will be created: " + name);
  auto archive = std::make_unique<BigArchive>(fs_dir_ + name, sink_);
  try {
    archive->CreateNew();
  } catch (const std::exception& e) {
    Report(MessageKind::kWarning, "Failed creating " + name + ": " + e.what());
    return false;
  }
  fs_archives_[slot] = std::move(archive);
  return true;
}

// No journal is written when no file system is mounted or access is read-only. A slot is
// journalled only if it has a task other than extract or set-aside. It is listed as created when
// it is neither open nor on disk.
void FileSystemEngine::BeginJournal() {
  if (!fs_mounted_ || options_.access == BigAccess::kRead) return;
  FsJournalContent content{options_.game_type, options_.write_headers, {}, {}};
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    const TaskList& list = fs_tasks_[slot];
    if (std::none_of(list.begin(), list.end(), [](const Task& task) {
          return task.op != TaskOp::kExtract && task.op != TaskOp::kSetAside;
        }))
      continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    content.archives.push_back(name);
    if (!fs_archives_[slot] && !platform::PathExists(fs_dir_ + name))
      content.created.push_back(name);
  }
  // Only extractions are planned, so there is nothing to journal.
  if (content.archives.empty()) return;
  try {
    PrepareIndexFiles();
    journal_ = std::make_unique<FsJournal>(fs_dir_, content);
  } catch (const std::exception& e) {
    // Clears what PrepareIndexFiles may have set before the throw, so the run stops with the index
    // state empty.
    fat_file_.reset();
    header_files_.clear();
    throw Error(std::string(e.what()) + "; nothing was changed");
  }
}

void FileSystemEngine::FinishRun() {
  // A run that began no journal has nothing to finish. The reset makes a second call do nothing.
  if (!journal_) return;
  journal_->Finish();
  journal_.reset();
}

BigAccess FileSystemEngine::OpenAccess() const {
  // A dry run opens archives read-only, whatever access was asked for.
  return options_.dry_run ? BigAccess::kRead : options_.access;
}

// Goes through the list once. Each replace or delete becomes a pair of entries in indexes and
// streams, where a null stream means delete. Adds go to additions. Extractions run here, before
// any change. kSilent reports nothing and extracts nothing; kPlan reports what would be extracted.
FileSystemEngine::ArchiveBatch FileSystemEngine::CollectBatch(BigArchive* archive, TaskList& list,
                                                              const std::string& label,
                                                              bool fs_side, BatchMode mode) {
  const bool report = mode != BatchMode::kSilent;
  // A null archive (one not created yet) finds nothing, so each replace or delete aimed at it is
  // reported as not found.
  auto find = [archive](const std::string& name) {
    return archive ? archive->FindEntry(name) : -1;
  };
  ArchiveBatch batch;
  // ApplyChanges takes each entry at most once: the first task for an entry wins.
  std::unordered_set<int> changed;
  for (Task& task : list) {
    switch (task.op) {
      case TaskOp::kReplace:
      case TaskOp::kDelete: {
        const bool replace = task.op == TaskOp::kReplace;
        if (replace && !task.data) break;  // set aside by a failed load; never a deletion
        const int index = find(task.name);
        if (index < 0) {
          if (report)
            Report(MessageKind::kWarning,
                   replace ? "Error replacing '" + task.name + "' - file not found in " + label
                           : "Error deleting '" + task.name + "' file not found in " + label);
        } else if (!changed.insert(index).second) {
          if (report)
            Report(MessageKind::kWarning, "Operation for " + task.name + " was already defined");
        } else {
          batch.indexes.push_back(index);
          // The stream is borrowed: the task keeps owning its data until ReleaseData.
          batch.streams.push_back(replace ? task.data.get() : nullptr);
        }
        break;
      }
      case TaskOp::kAdd:
        // Additions take no index, so duplicate names are not checked here.
        if (task.data) batch.additions.emplace_back(task.name, task.data.get());
        break;
      case TaskOp::kExtract: {
        if (!report) break;
        std::string text = (fs_side ? "Extracting " : "Extracting: ") + task.name;
        if (!task.file_name.empty()) text += " as '" + task.file_name + "'";
        if (mode == BatchMode::kApply) Report(MessageKind::kStep, text);
        const int index = find(task.name);
        bool extracted = index >= 0;
        if (extracted && mode == BatchMode::kPlan) {
          // With no target name given, the output name is the escaped entry name.
          const std::string out = task.file_name.empty() ? EscapeName(task.name) : task.file_name;
          Report(MessageKind::kStep, "would extract " + task.name + " to " + task.dir + out);
        } else if (extracted) {
          try {
            archive->ExtractEntry(index, task.dir, false, task.file_name, &output_guard_);
          } catch (const std::exception&) {
            extracted = false;  // the fixed message below carries no reason
          }
        }
        if (!extracted) Report(MessageKind::kWarning, "Error extracting " + task.name);
        break;
      }
      default:
        break;
    }
  }
  return batch;
}

// Extractions finish inside CollectBatch before ApplyChanges, so they give the archive's content
// from before the run.
void FileSystemEngine::ApplyToArchive(BigArchive& archive, TaskList& list, const std::string& label,
                                      bool fs_side) {
  ArchiveBatch batch = CollectBatch(&archive, list, label, fs_side, BatchMode::kApply);
  if (options_.access == BigAccess::kRead) return;  // only extractions: the archive stays untouched
  archive.ApplyChanges(std::move(batch.indexes), std::move(batch.streams), batch.additions);
}

// After this, a replace task has no data and CollectBatch would skip it.
void FileSystemEngine::ReleaseData(TaskList& list) {
  for (Task& task : list) task.data.reset();
}

}  // namespace vestrak
