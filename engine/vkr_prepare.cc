// PrepareTasks, first half: placeholder expansion and the checking and sorting of
// tasks into the per-archive lists. The loading, hashing and compression stages
// are in vkr_content.cc.
#include <exception>

#include "engine/vkr.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/system.h"
#include "script/text_helpers.h"

namespace vestrak {

namespace {

// An extraction copy needs its target directory; a failure is reported here and
// shows again, with its own message, when the extraction runs.
template <typename ReportFn>
void EnsureDirectory(const std::string& dir, ReportFn report) {
  // Returns at once when the directory exists, so calling this for every match costs a single
  // creation; the second check also reports a create that returned without throwing but left no
  // directory.
  if (dir.empty() || platform::DirectoryExists(dir)) return;
  try {
    platform::CreateDirectories(dir);
  } catch (const std::exception&) {
    report("Failed creating " + dir + " directory");
  }
  if (!platform::DirectoryExists(dir)) report("Error creating " + dir + " directory");
}

}  // namespace

// The stages run in a fixed order: placeholders are expanded, tasks are sorted into per-archive
// lists, and loading, hashing and compression then work only on those lists.
void TVKR::PrepareTasks(TTaskArray& tasks) {
  Report(kHeading, "Processing tasks");
  Report(kStep, "Evaluting filenames with placeholders for extract and delete");
  // Expansion must come before sorting, because sorting looks up exact entry names and skips the
  // set-aside patterns.
  ExpandPlaceholders(tasks);

  // Adds without an archive number go to the archive that holds fifa.fat's last
  // entry, counted from the entries that archive holds.
  default_slot_ = 1;
  // Slot 1 is the fallback when no file system is mounted or fifa.fat has no entries; the counter
  // starts from the target archive's existing entries so the overflow check counts them.
  add_counter_ = 0;
  if (FsMounted && Fat->EntryCount > 0 && !Fat->Entries.empty()) {
    default_slot_ = Fat->Entries.back().Archive;
    // A slot outside FsArchives, or one whose archive failed to open, leaves the counter at 0.
    if (default_slot_ < static_cast<int>(FsArchives.size()) && FsArchives[default_slot_]) {
      add_counter_ = FsArchives[default_slot_]->EntryCount;
    }
  }
  Report(kStep, "Checking and sorting tasks");
  for (TTask& task : tasks) {
    if (task.BigID.empty()) {
      // A task without a BIG id is dropped here when no file system is mounted.
      if (FsMounted) SortFsTask(task);
    } else {
      SortBigTask(task);
    }
  }

  Report(kHeading, "Prepairing files");
  Report(kStep, "Loading external files");
  LoadSources();
  Report(kStep, "Calculating FSH hashes");
  platform::SeedRandomFromClock();
  HashTextures();
  Report(kHeading, "Compressing files");
  CompressTasks();
}

void TVKR::ExpandPlaceholders(TTaskArray& tasks) {
  // Directory failures found during expansion are reported as warnings.
  auto report = [this](const std::string& text) { Report(kWarning, text); };
  // Copies are appended behind the tasks passed in and are not examined again.
  const size_t passed_in = tasks.size();
  for (size_t i = 0; i < passed_in; ++i) {
    // Only extract and delete accept wildcard names.
    if (tasks[i].Op != kOpExtract && tasks[i].Op != kOpDelete) continue;
    if (!HasWildcards(tasks[i].Name)) continue;
    std::vector<const TfifaBIG*> sources;
    if (tasks[i].BigID.empty()) {
      // Without a file system an FS pattern is left as it is, not set aside; sorting never sees it
      // anyway.
      if (!FsMounted) continue;
      for (const auto& archive : FsArchives) {
        if (archive) sources.push_back(archive.get());
      }
    } else {
      int big = FindMountedBig(tasks[i].BigID, tasks[i].Name);
      // An unknown BIG id leaves no sources, but the pattern is still set aside below.
      if (big >= 0) sources.push_back(MountedBigs[big].get());
    }
    // Taking a copy matters: push_back below can reallocate tasks and invalidate tasks[i], while
    // pattern stays valid.
    const TTask pattern = tasks[i];
    // Set aside even when nothing matches, so the pattern itself never runs as a literal name.
    tasks[i].Op = kOpSetAside;
    for (const TfifaBIG* archive : sources) {
      for (const TBigEntry& entry : archive->Entries) {
        if (!platform::MatchesMask(entry.Name, pattern.Name)) continue;
        EnsureDirectory(pattern.Dir, report);
        TTask copy = pattern;
        copy.Name = entry.Name;
        copy.FileName.clear();
        tasks.push_back(std::move(copy));
      }
    }
  }
}

void TVKR::SortFsTask(TTask& task) {
  // A set-aside task is not looked up at all; home is -1 for any name fifa.fat does not know.
  const int found = task.Op == kOpSetAside ? -1 : Fat->Lookup(task.Name);
  const int home = found >= 0 ? Fat->Entries[found].Archive : -1;
  switch (task.Op) {
    case kOpReplace:
      if (home < 0) {
        Report(kWarning, "Error replacing " + task.Name + ": no such file found in bigs");
      } else if (CheckSlot(home, "replacing", task.Name)) {
        FsTasks[home].push_back(task);
      }
      break;
    case kOpAdd:
    case kOpAddOrReplace: {
      // An AddOrReplace of a known name becomes a Replace in the archive that already holds it.
      if (home >= 0 && task.Op == kOpAddOrReplace) {
        if (!CheckSlot(home, "replacing", task.Name)) break;
        TTask copy = task;
        copy.Op = kOpReplace;
        FsTasks[home].push_back(std::move(copy));
        Report(kNote,
               "File '" + task.Name + "' found in " + ArchiveName(home) + " and will be replaced");
        break;
      }
      auto added = fs_added_.find(task.Name);
      // A second add of the same name is refused: fs_added_ maps each name added this run to its
      // slot, so the warning can name that slot.
      if (home >= 0 || added != fs_added_.end()) {
        int where = home >= 0 ? home : added->second;
        Report(kWarning, "Error adding " + task.Name + ": file exists in " + ArchiveName(where));
        break;
      }
      // A BigNumber of -1 means the default slot chosen in PrepareTasks.
      const bool by_default = task.BigNumber == -1;
      const int target = by_default ? default_slot_ : task.BigNumber;
      if (!CheckSlot(target, "adding", task.Name)) break;
      // Only plain adds to the default slot advance the counter; an AddOrReplace that ends up as
      // an add does not.
      if (by_default && task.Op == kOpAdd) ++add_counter_;
      TTask copy = task;
      copy.Op = kOpAdd;
      FsTasks[target].push_back(std::move(copy));
      fs_added_.emplace(task.Name, target);
      if (task.Op == kOpAddOrReplace) {
        Report(kNote, "File '" + task.Name + "' will be added in " + ArchiveName(target));
      }
      break;
    }
    case kOpExtract:
    case kOpDelete: {
      const bool extract = task.Op == kOpExtract;
      if (home < 0) {
        Report(kWarning, std::string(extract ? "Error extracting '" : "Error deleting '") +
                             task.Name + "': no such file found in bigs");
      } else if (CheckSlot(home, extract ? "extracting" : "deleting", task.Name)) {
        FsTasks[home].push_back(task);
      }
      break;
    }
    default:
      break;
  }
  // This runs after every task, adds or not; once a default add pushes the counter past
  // kMaxDefaultAdds, later default adds go to the next slot and the counter restarts at 0, without
  // counting that slot's existing entries.
  if (add_counter_ > kMaxDefaultAdds) {
    ++default_slot_;
    add_counter_ = 0;
  }
}

void TVKR::SortBigTask(TTask& task) {
  // Set-aside patterns are skipped, and a task naming an unknown BIG is dropped here.
  if (task.Op == kOpSetAside) return;
  const int big = FindMountedBig(task.BigID, task.Name);
  if (big < 0) return;
  TfifaBIG& archive = *MountedBigs[big];
  TTaskArray& list = MountedTasks[big];
  const std::string& file = archive.FileName;
  const bool found = archive.FindEntry(task.Name) >= 0;
  // A name added earlier in this run counts as present for a second add.
  const bool added = big_added_[big].count(task.Name) > 0;
  switch (task.Op) {
    case kOpReplace:
      if (found) {
        list.push_back(task);
      } else {
        Report(kWarning, "Error replacing '" + task.Name + "' - file not found in " + file);
      }
      break;
    case kOpAdd:
    case kOpAddOrReplace: {
      // A name that was only added earlier in this run is not found, so a Replace of it warns, and
      // an AddOrReplace of it is refused as already existing.
      if (found && task.Op == kOpAddOrReplace) {
        TTask copy = task;
        copy.Op = kOpReplace;
        list.push_back(std::move(copy));
        Report(kNote, "File '" + task.Name + "' will be replaced in " + file);
      } else if (found || added) {
        Report(kWarning, "Error adding '" + task.Name + "' - file already exists in " + file);
      } else {
        TTask copy = task;
        copy.Op = kOpAdd;
        list.push_back(std::move(copy));
        big_added_[big].insert(task.Name);
        if (task.Op == kOpAddOrReplace) {
          Report(kNote, "File '" + task.Name + "' will be added in " + file);
        }
      }
      break;
    }
    case kOpExtract:
    case kOpDelete:
      // Extract and delete need the name to be in the archive already; an addition made earlier in
      // this run does not count.
      if (found) {
        list.push_back(task);
      } else {
        Report(kWarning,
               std::string(task.Op == kOpExtract ? "Error extracting '" : "Error deleting '") +
                   task.Name + "' file not found in " + file);
      }
      break;
    default:
      break;
  }
}

}  // namespace vestrak
