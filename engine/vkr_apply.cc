// ApplyTasks: the one step that changes archives. Each archive gets all of its
// changes in one ApplyChanges batch, after its extractions.
#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "engine/vkr.h"
#include "platform/file_system.h"

namespace vestrak {

// The order is fixed. File-system files are protected from extraction output, then the journal
// opens (it may throw before anything is touched). File-system slots are processed in slot order,
// then mounted BIGs, and the temporary copies are deleted last. Each list's data is released right
// after its archive.
void TVKR::ApplyTasks() {
  ProtectFileSystemFiles();
  BeginJournal();
  for (size_t slot = 0; slot < FsTasks.size(); ++slot) {
    TTaskArray& list = FsTasks[slot];
    if (list.empty()) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    // A slot with tasks but no opened archive gets a new empty archive, unless a file of that name
    // is already there.
    if (!FsArchives[slot]) {
      // A file that is there but failed to open is someone's data: never replace
      // it by a new empty archive.
      if (platform::PathExists(FsDir + name)) {
        Report(kWarning, "Failed creating " + name + ": the file exists but could not be opened");
        ReleaseData(list);
        continue;
      }
      Report(kNote, "File will be created: " + name);
      auto archive = std::make_unique<TfifaBIG>(FsDir + name);
      archive->Eventer = Eventer;
      try {
        archive->CreateNew();
      } catch (const std::exception& e) {
        Report(kWarning, "Failed creating " + name + ": " + e.what());
        ReleaseData(list);
        continue;
      }
      // The archive enters FsArchives only after CreateNew succeeded, so a failed creation leaves
      // the slot empty.
      FsArchives[slot] = std::move(archive);
    }
    Report(kHeading, "Processing " + name);
    ApplyToArchive(*FsArchives[slot], list, name, true);
    Report(kStep, "Freeing files loaded for " + name);
    ReleaseData(list);
  }
  for (size_t big = 0; big < MountedTasks.size(); ++big) {
    TTaskArray& list = MountedTasks[big];
    // The tasks of a mounted BIG that is no longer open stay unapplied; the destructor releases
    // their data.
    if (list.empty() || !MountedBigs[big]) continue;
    const std::string file = MountedBigs[big]->FileName;
    Report(kHeading, "Processing " + file);
    ApplyToArchive(*MountedBigs[big], list, file, false);
    Report(kStep, "Freeing files loaded for " + file);
    ReleaseData(list);
  }
  Report(kStep, "Deleting temporary files ");
  DeleteTempFiles();
}

void TVKR::BeginJournal() {
  // No journal is written when no file system is mounted or the run only reads.
  if (!FsMounted || Access == BigAccess::kRead) return;
  FsJournalContent content{GameType, WriteHeaders, {}};
  for (size_t slot = 0; slot < FsTasks.size(); ++slot) {
    const TTaskArray& list = FsTasks[slot];
    // Only slots with a task other than extraction or set-aside will change. A run of pure
    // extractions therefore opens no journal and prepares no index files.
    if (std::any_of(list.begin(), list.end(), [](const TTask& task) {
          return task.Op != kOpExtract && task.Op != kOpSetAside;
        }))
      content.archives.push_back(ArchiveName(static_cast<int>(slot)));
  }
  if (content.archives.empty()) return;
  // If preparing the replacement files or the journal fails, the half-prepared replacements are
  // dropped. No archive has been touched yet, which is why the message says nothing changed.
  try {
    PrepareIndexFiles();
    journal_ = std::make_unique<FsJournal>(FsDir, content);
  } catch (const std::exception& e) {
    fat_file_.reset();
    header_files_.clear();
    throw Error(std::string(e.what()) + "; nothing was changed");
  }
}

void TVKR::FinishRun() {
  // Does nothing when BeginJournal opened no journal.
  if (!journal_) return;
  journal_->Finish();
  journal_.reset();
}

void TVKR::ApplyToArchive(TfifaBIG& archive, TTaskArray& list, const std::string& label,
                          bool fsSide) {
  std::vector<int> indexes;
  std::vector<Stream*> streams;
  std::vector<std::pair<std::string, Stream*>> additions;
  // ApplyChanges takes each entry at most once: the first task for an entry wins.
  std::unordered_set<int> changed;
  for (TTask& task : list) {
    switch (task.Op) {
      case kOpReplace:
      case kOpDelete: {
        const bool replace = task.Op == kOpReplace;
        if (replace && !task.Data) break;  // set aside by a failed load; never a deletion
        const int index = archive.FindEntry(task.Name);
        if (index < 0) {
          Report(kWarning, replace
                               ? "Error replacing '" + task.Name + "' - file not found in " + label
                               : "Error deleting '" + task.Name + "' file not found in " + label);
        } else if (!changed.insert(index).second) {
          Report(kWarning, "Operation for " + task.Name + " was already defined");
        } else {
          indexes.push_back(index);
          // indexes and streams stay parallel; a null stream marks its index for deletion.
          streams.push_back(replace ? task.Data.get() : nullptr);
        }
        break;
      }
      case kOpAdd:
        if (task.Data) additions.emplace_back(task.Name, task.Data.get());
        break;
      case kOpExtract: {
        std::string text = (fsSide ? "Extracting " : "Extracting: ") + task.Name;
        if (!task.FileName.empty()) text += " as '" + task.FileName + "'";
        Report(kStep, text);
        const int index = archive.FindEntry(task.Name);
        bool extracted = index >= 0;
        if (extracted) {
          try {
            // Extraction runs inside the loop, so it reads the archive before ApplyChanges below
            // alters it. The guard filled by ProtectFileSystemFiles is passed along.
            archive.ExtractEntry(index, task.Dir, false, task.FileName, &output_guard_);
          } catch (const std::exception&) {
            extracted = false;  // the fixed message below carries no reason
          }
        }
        if (!extracted) Report(kWarning, "Error extracting " + task.Name);
        break;
      }
      default:
        break;
    }
  }
  if (Access == BigAccess::kRead) return;  // only extractions: the archive stays untouched
  archive.ApplyChanges(indexes, streams, additions);
}

void TVKR::ReleaseData(TTaskArray& list) {
  // Resetting Data closes each source or temporary stream, which must happen before
  // DeleteTempFiles removes the copies.
  for (TTask& task : list) task.Data.reset();
}

}  // namespace vestrak
