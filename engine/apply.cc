// ApplyTasks: the one step that changes archives. Each archive gets all of its
// changes in one ApplyChanges batch, after its extractions.
#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "engine/file_system_engine.h"
#include "platform/file_system.h"

namespace vestrak {

// Goes through the file system slots first, then the mounted BIGs; each non-empty task list is
// written once through ApplyToArchive, and then its loaded data is freed. ProtectFileSystemFiles
// and BeginJournal run first, so a journal failure comes before any archive is written.
void FileSystemEngine::ApplyTasks() {
  ProtectFileSystemFiles();
  BeginJournal();
  // fs_tasks_ is indexed by archive slot; a slot with no tasks is skipped, so no archive is ever
  // created for it.
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    TaskList& list = fs_tasks_[slot];
    if (list.empty()) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    // A null slot has no open archive: either no file is there, which gets a new empty archive, or
    // a file that failed to open.
    if (!fs_archives_[slot]) {
      // A file that is there but failed to open is someone's data: never replace
      // it by a new empty archive.
      if (platform::PathExists(fs_dir_ + name)) {
        Report(MessageKind::kWarning,
               "Failed creating " + name + ": the file exists but could not be opened");
        // The skipped slot's loaded data is freed too, so its memory is not held for the rest of
        // the run.
        ReleaseData(list);
        continue;
      }
      Report(MessageKind::kNote, "File will be created: " + name);
      auto archive = std::make_unique<BigArchive>(fs_dir_ + name, sink_);
      try {
        archive->CreateNew();
      } catch (const std::exception& e) {
        Report(MessageKind::kWarning, "Failed creating " + name + ": " + e.what());
        ReleaseData(list);
        continue;
      }
      fs_archives_[slot] = std::move(archive);
    }
    Report(MessageKind::kHeading, "Processing " + name);
    ApplyToArchive(*fs_archives_[slot], list, name, true);
    Report(MessageKind::kStep, "Freeing files loaded for " + name);
    ReleaseData(list);
  }
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    TaskList& list = mounted_tasks_[big];
    if (list.empty() || !mounted_bigs_[big]) continue;
    const std::string file = mounted_bigs_[big]->file_name();
    Report(MessageKind::kHeading, "Processing " + file);
    ApplyToArchive(*mounted_bigs_[big], list, file, false);
    Report(MessageKind::kStep, "Freeing files loaded for " + file);
    ReleaseData(list);
  }
  Report(MessageKind::kStep, "Deleting temporary files ");
  DeleteTempFiles();
}

void FileSystemEngine::BeginJournal() {
  // There is no journal without a mounted file system, or with read access, where ApplyToArchive
  // never calls ApplyChanges.
  if (!fs_mounted_ || options_.access == BigAccess::kRead) return;
  FsJournalContent content{options_.game_type, options_.write_headers, {}};
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    const TaskList& list = fs_tasks_[slot];
    // Only slots with a task other than extract or set-aside will be written, so only they are
    // named in the journal.
    if (std::any_of(list.begin(), list.end(), [](const Task& task) {
          return task.op != TaskOp::kExtract && task.op != TaskOp::kSetAside;
        }))
      content.archives.push_back(ArchiveName(static_cast<int>(slot)));
  }
  // When no archive will change, PrepareIndexFiles is not called and no journal exists, which
  // FinishRun then tolerates.
  if (content.archives.empty()) return;
  try {
    PrepareIndexFiles();
    journal_ = std::make_unique<FsJournal>(fs_dir_, content);
  } catch (const std::exception& e) {
    // Clearing fat_file_ and header_files_ drops what PrepareIndexFiles may have set up; no
    // archive has been written yet, which the message states.
    fat_file_.reset();
    header_files_.clear();
    throw Error(std::string(e.what()) + "; nothing was changed");
  }
}

void FileSystemEngine::FinishRun() {
  if (!journal_) return;
  journal_->Finish();
  journal_.reset();
}

void FileSystemEngine::ApplyToArchive(BigArchive& archive, TaskList& list, const std::string& label,
                                      bool fs_side) {
  // indexes and streams run in parallel: streams[k] is the new data for indexes[k], or null to
  // delete that entry.
  std::vector<int> indexes;
  std::vector<Stream*> streams;
  std::vector<std::pair<std::string, Stream*>> additions;
  // ApplyChanges takes each entry at most once: the first task for an entry wins.
  std::unordered_set<int> changed;
  for (Task& task : list) {
    switch (task.op) {
      case TaskOp::kReplace:
      case TaskOp::kDelete: {
        const bool replace = task.op == TaskOp::kReplace;
        if (replace && !task.data) break;  // set aside by a failed load; never a deletion
        const int index = archive.FindEntry(task.name);
        // A negative index means the name is not in this archive; the task is reported and
        // dropped.
        if (index < 0) {
          Report(MessageKind::kWarning,
                 replace ? "Error replacing '" + task.name + "' - file not found in " + label
                         : "Error deleting '" + task.name + "' file not found in " + label);
        } else if (!changed.insert(index).second) {
          Report(MessageKind::kWarning, "Operation for " + task.name + " was already defined");
        } else {
          indexes.push_back(index);
          streams.push_back(replace ? task.data.get() : nullptr);
        }
        break;
      }
      case TaskOp::kAdd:
        // An addition whose data is null is dropped without a message.
        if (task.data) additions.emplace_back(task.name, task.data.get());
        break;
      case TaskOp::kExtract: {
        std::string text = (fs_side ? "Extracting " : "Extracting: ") + task.name;
        if (!task.file_name.empty()) text += " as '" + task.file_name + "'";
        Report(MessageKind::kStep, text);
        const int index = archive.FindEntry(task.name);
        bool extracted = index >= 0;
        if (extracted) {
          try {
            // Extractions run while the list is scanned, before ApplyChanges, so they read the
            // entries as they were before this batch.
            archive.ExtractEntry(index, task.dir, false, task.file_name, &output_guard_);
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
  if (options_.access == BigAccess::kRead) return;  // only extractions: the archive stays untouched
  archive.ApplyChanges(indexes, streams, additions);
}

void FileSystemEngine::ReleaseData(TaskList& list) {
  for (Task& task : list) task.data.reset();
}

}  // namespace vestrak
