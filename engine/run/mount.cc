// Mounting: the file system named by fifa.fat, and the separately mounted BIGs.
#include <algorithm>
#include <exception>

#include "base/error.h"
#include "engine/run/file_system_engine.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

// The lock is taken only once, and only when fifa.fat exists. A real run that writes, or that will
// repair a stopped run, needs the exclusive lock. Dry runs and plain readers share the lock, so
// they can run side by side.
void FileSystemEngine::LockFileSystem() {
  if (fs_lock_ || fs_dir_.empty() || !platform::FileExists(fs_dir_ + "fifa.fat")) return;
  // A reader writes fifa.fat and the .bh files too when a run stopped halfway.
  const bool changes = !options_.dry_run && (options_.access != BigAccess::kRead ||
                                             platform::FileExists(FsJournalPath(fs_dir_)));
  const platform::LockMode mode =
      changes ? platform::LockMode::kExclusive : platform::LockMode::kShared;
  try {
    fs_lock_ = platform::FsLock::Take(fs_dir_ + "fifa.fat.lock", mode);
  } catch (const std::exception& e) {
    // Nothing is read or changed yet: every operation ends on it as a fatal error.
    throw FatalError(std::string(e.what()) +
                     "; if another run is using this file system, run again when it has finished");
  }
}

void FileSystemEngine::MountFS() {
  if (fs_dir_.empty()) {
    fs_mounted_ = false;
    Report(MessageKind::kNote, "No_file_system mode");
    return;
  }
  Report(MessageKind::kHeading, "Mounting FS at '" + fs_dir_ + "'");
  // A dry run on a new file system builds an empty index in memory. It reads nothing from disk and
  // takes no lock.
  if (options_.dry_run && options_.new_file_system) {
    fat_ = std::make_unique<FatIndex>(fs_dir_ + "fifa.fat", sink_);
    fat_->MakeEmpty();
    fs_archives_.clear();
    fs_archives_.resize(fat_->archive_names().size());
    fs_tasks_.assign(fs_archives_.size(), TaskList());
    fs_mounted_ = true;
    return;
  }
  if (!platform::FileExists(fs_dir_ + "fifa.fat")) {
    fs_mounted_ = false;
    Report(MessageKind::kNote, "No file system found");
    return;
  }
  // The lock comes before the journal is read, so two runs cannot both judge the same journal.
  LockFileSystem();
  // Read before anything else, so a run that is still going on stops this one here.
  const std::optional<FsJournalContent> stopped = FindStoppedRunJournal(fs_dir_);
  // Dry runs never delete anything, so stale replacement files are removed only on real runs.
  if (!options_.dry_run) platform::RemoveStaleReplacementFiles(fs_dir_);
  Report(MessageKind::kStep, "Loading fifa.fat");
  fat_ = std::make_unique<FatIndex>(fs_dir_ + "fifa.fat", sink_);
  fat_->Load();  // a damaged fifa.fat ends the run here, before anything changed

  // The slot count is clamped to the range 0 to the number of names. For example, an archive_count
  // of 12 with 10 names gives 10 slots, and a negative count gives 0.
  size_t slots = std::min<size_t>(std::max(fat_->archive_count(), 0), fat_->archive_names().size());
  fs_archives_.clear();
  fs_archives_.resize(slots);
  unopened_slots_.clear();
  fs_tasks_.assign(slots, TaskList());
  Report(MessageKind::kStep, "Loading zdata_xx.big");
  for (size_t slot = 0; slot < slots; ++slot) {
    const std::string& name = fat_->archive_names()[slot];
    // Skipped and missing archives leave a null slot outside unopened_slots_, so WriteFat drops
    // their records.
    if (!IsPlainFileName(name)) {
      if (!name.empty())
        Report(MessageKind::kWarning, "Error opening " + name + ": not a plain file name");
      continue;
    }
    if (!platform::FileExists(fs_dir_ + name)) continue;
    auto archive = std::make_unique<BigArchive>(fs_dir_ + name, sink_);
    Report(MessageKind::kNote, name);
    try {
      archive->Open(OpenAccess());
    } catch (const std::exception& e) {
      Report(MessageKind::kWarning, "Error opening " + name + ": " + e.what());
      // Marking the slot unopened makes WriteFat keep its old records. It also lets
      // RemoveEmptyArchive delete the file if it has zero bytes.
      unopened_slots_.insert(slot);
      continue;
    }
    fs_archives_[slot] = std::move(archive);
  }
  fs_mounted_ = true;
  // Only a real run repairs; a dry run only warns that the repair will come first.
  if (stopped && options_.dry_run) {
    Report(MessageKind::kWarning, "An earlier run stopped before it had finished changing " +
                                      fs_dir_ +
                                      ": the real run first rebuilds fifa.fat and the "
                                      ".bh files from the archives");
  } else if (stopped) {
    RepairStoppedRun(*stopped);
  }
}

void FileSystemEngine::RepairStoppedRun(const FsJournalContent& stopped) {
  Report(MessageKind::kWarning, "An earlier run stopped before it had finished changing " +
                                    fs_dir_ +
                                    ": fifa.fat and the .bh files are rebuilt from the archives");
  // Empty created archives are removed first, so the rebuilt index holds no records for them. The
  // journal is removed last, so if the repair itself stops, the next run repairs again.
  RemoveEmptyCreatedArchives(stopped.created);
  const std::string run_game_type = options_.game_type;
  // The game type is swapped in only for the rebuild and restored afterwards.
  options_.game_type = StoppedRunGameType(stopped.game_type);
  WriteFat();
  if (stopped.write_headers) WriteHeaderFiles();
  options_.game_type = run_game_type;
  RemoveStoppedRunJournal(fs_dir_);
}

void FileSystemEngine::MountBigs(const BigMountList& mounts) {
  Report(MessageKind::kHeading, "Mounting BIGs");
  // An empty list returns before the per-mount vectors are reset.
  if (mounts.empty()) return;
  mounted_bigs_.clear();
  mounted_bigs_.resize(mounts.size());
  mounted_tasks_.assign(mounts.size(), TaskList());
  big_added_.assign(mounts.size(), {});
  for (size_t i = 0; i < mounts.size(); ++i) {
    const BigMount& mount = mounts[i];
    if (!options_.dry_run)
      platform::RemoveStaleReplacementFiles(platform::DirectoryPart(mount.file_name));
    auto archive = std::make_unique<BigArchive>(mount.file_name, sink_);
    archive->set_id(mount.big_id);
    const char* failure = mount.is_new ? "Error creating " : "Error opening ";
    try {
      // A new archive in a dry run keeps its object in mounted_bigs_ without being created on
      // disk.
      if (mount.is_new && options_.dry_run) {
        // Left unopened: an archive that holds nothing yet.
        Report(MessageKind::kStep, "would create " + mount.file_name);
      } else if (mount.is_new) {
        Report(MessageKind::kStep, "Creating " + mount.file_name);
        archive->CreateNew();
      } else {
        Report(MessageKind::kStep, "Opening " + mount.file_name);
        archive->Open(OpenAccess());
      }
    } catch (const std::exception& e) {
      // A failure is reported as fatal and leaves the mount's place null.
      Report(MessageKind::kFatal, failure + mount.file_name + ": " + e.what());
      continue;
    }
    mounted_bigs_[i] = std::move(archive);
  }
}

}  // namespace vestrak
