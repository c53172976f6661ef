// Mounting: the file system named by fifa.fat, and the separately mounted BIGs.
#include <algorithm>
#include <exception>

#include "engine/vkr.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

// An empty FsDir means no-file-system mode: FsMounted stays false, so PrepareTasks never sorts
// tasks that carry no BIG id.
void TVKR::MountFS() {
  if (FsDir.empty()) {
    FsMounted = false;
    Report(kNote, "No_file_system mode");
    return;
  }
  Report(kHeading, "Mounting FS at '" + FsDir + "'");
  // The path is built by plain concatenation, so FsDir is expected to carry its trailing
  // separator.
  if (!platform::FileExists(FsDir + "fifa.fat")) {
    FsMounted = false;
    Report(kNote, "No file system found");
    return;
  }
  // Read before anything else, so a run that is still going on stops this one here.
  const std::optional<FsJournalContent> stopped = FindStoppedRunJournal(FsDir);
  platform::RemoveStaleReplacementFiles(FsDir);
  Report(kStep, "Loading fifa.fat");
  Fat = std::make_unique<TfifaFAT>(FsDir + "fifa.fat");
  Fat->Eventer = Eventer;
  Fat->Load();  // a damaged fifa.fat ends the run here, before anything changed

  // The slot count is clamped to between 0 and the number of names: an ArchiveCount of 5 with 3
  // names gives 3, and a negative count gives 0.
  size_t slots = std::min<size_t>(std::max(Fat->ArchiveCount, 0), Fat->ArchiveNames.size());
  FsArchives.clear();
  FsArchives.resize(slots);
  // This records only slots whose file exists but failed to open; a missing file just leaves its
  // slot null.
  unopened_slots_.clear();
  FsTasks.assign(slots, TTaskArray());
  Report(kStep, "Loading zdata_xx.big");
  for (size_t slot = 0; slot < slots; ++slot) {
    const std::string& name = Fat->ArchiveNames[slot];
    if (!IsPlainFileName(name)) {
      // An empty name is taken as an unused slot and skipped silently, while any other name that
      // is not plain gets a warning.
      if (!name.empty()) Report(kWarning, "Error opening " + name + ": not a plain file name");
      continue;
    }
    if (!platform::FileExists(FsDir + name)) continue;
    auto archive = std::make_unique<TfifaBIG>(FsDir + name);
    archive->Eventer = Eventer;
    Report(kNote, name);
    try {
      archive->Open(Access);
    } catch (const std::exception& e) {
      Report(kWarning, "Error opening " + name + ": " + e.what());
      unopened_slots_.insert(slot);
      continue;
    }
    // Slots stay indexed by fifa.fat's archive numbers, so entries can find their archive by
    // index.
    FsArchives[slot] = std::move(archive);
  }
  FsMounted = true;
  // The repair runs only after every archive is mounted, because WriteFat rebuilds the data from
  // the archives.
  if (stopped) RepairStoppedRun(*stopped);
}

void TVKR::RepairStoppedRun(const FsJournalContent& stopped) {
  Report(kWarning, "An earlier run stopped before it had finished changing " + FsDir +
                       ": fifa.fat and the .bh files are rebuilt from the archives");
  // GameType is switched to the stopped run's value while fifa.fat and the headers are rewritten,
  // then restored for this run.
  const std::string game_type = GameType;
  if (!stopped.game_type.empty()) GameType = stopped.game_type;
  WriteFat();
  if (stopped.write_headers) WriteHeaderFiles();
  GameType = game_type;
  // The journal is removed only once the rewrites have returned, so a failure leaves it in place
  // for the next mount.
  RemoveStoppedRunJournal(FsDir);
}

void TVKR::MountBigs(const TBigMountArray& mounts) {
  Report(kHeading, "Mounting BIGs");
  // Returning before the clear keeps any BIGs that were mounted earlier.
  if (mounts.empty()) return;
  MountedBigs.clear();
  MountedBigs.resize(mounts.size());
  MountedTasks.assign(mounts.size(), TTaskArray());
  big_added_.assign(mounts.size(), {});
  for (size_t i = 0; i < mounts.size(); ++i) {
    const TBigMount& mount = mounts[i];
    platform::RemoveStaleReplacementFiles(platform::DirectoryPart(mount.FileName));
    auto archive = std::make_unique<TfifaBIG>(mount.FileName);
    archive->Eventer = Eventer;
    archive->Id = mount.BigID;
    const char* failure = mount.IsNew ? "Error creating " : "Error opening ";
    try {
      if (mount.IsNew) {
        Report(kStep, "Creating " + mount.FileName);
        archive->CreateNew();
      } else {
        Report(kStep, "Opening " + mount.FileName);
        archive->Open(Access);
      }
    } catch (const std::exception& e) {
      // The failure is reported as fatal, but the loop still goes on with the remaining mounts and
      // leaves this index null.
      Report(kFatal, failure + mount.FileName + ": " + e.what());
      continue;
    }
    MountedBigs[i] = std::move(archive);
  }
}

}  // namespace vestrak
