// --backup: the restore package, written before the first archive changes. The
// batches are collected exactly as ApplyTasks collects them, so the package
// holds what the run is about to replace or delete, and nothing else.
//
// Task lines find an entry by its name, the first match: in fifa.fat for the
// file system, in the directory for a BIG. restore.txt puts an entry back by
// such a line only where that finds the entry's own place again. Where it
// cannot, the archive is saved whole and copied back by restore.txt:
// - a deleted entry whose name stays after the run (in another archive of the
//   file system, or twice in its own archive): an add of the name would be
//   refused, and the game would find the other copy;
// - a file system whose fifa.fat or archives the script's own lines changed as
//   files: restore.txt copies those back before its task lines run, and those
//   lines would meet a fifa.fat that does not describe the archives.
// The file system is then given back whole: every archive the run changes,
// fifa.fat and the .bh files, so that nothing in restore.txt looks up a name.
#include <optional>
#include <unordered_map>

#include "base/error.h"
#include "engine/run/backup_package.h"
#include "engine/run/file_system_engine.h"
#include "formats/name_hash.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

void RequireScriptName(const std::string& name) {
  const std::string problem = BackupPackage::NameProblem(name);
  if (problem.empty()) return;
  throw Error("--backup: the entry name \"" + name +
              "\" cannot be written into restore.txt: " + problem + "; nothing was changed");
}

// How many entries (or fifa.fat records) carry each name, by the name hash of
// fifa.fat: a name the game cannot tell apart from another counts as the same.
using NameCounts = std::unordered_map<uint64_t, int>;

void CountNames(const BigArchive& archive, NameCounts& counts) {
  for (const BigEntry& entry : archive.entries()) ++counts[NameHash(entry.name)];
}

bool DeletesAny(const std::vector<Stream*>& streams) {
  for (const Stream* stream : streams) {
    if (!stream) return true;
  }
  return false;
}

// The first entry of archive that the batch (indexes, streams) deletes while
// counts holds its name more than once, or null.
const BigEntry* DeletedNameThatStays(const BigArchive& archive, const std::vector<int>& indexes,
                                     const std::vector<Stream*>& streams, NameCounts& counts) {
  for (size_t k = 0; k < indexes.size(); ++k) {
    const BigEntry& entry = archive.entries()[static_cast<size_t>(indexes[k])];
    if (!streams[k] && counts[NameHash(entry.name)] > 1) return &entry;
  }
  return nullptr;
}

// The lines that take back one archive's batch, entry by entry: slot is its
// archive slot in the file system (big_id "") or -1 for the mounted BIG big_id.
void SaveEntries(BackupPackage& package, BigArchive* archive, const std::vector<int>& indexes,
                 const std::vector<Stream*>& streams,
                 const std::vector<std::pair<std::string, Stream*>>& additions, int slot,
                 const std::string& big_id) {
  for (size_t k = 0; k < indexes.size(); ++k) {
    const BigEntry& entry = archive->entries()[static_cast<size_t>(indexes[k])];
    RequireScriptName(entry.name);
    if (streams[k]) {
      package.SaveReplaced(*archive->stream(), entry, big_id);
    } else {
      if (slot > 99) {
        throw Error("--backup: " + entry.name + " lies in archive slot " + std::to_string(slot) +
                    ", which a script line cannot name; nothing was changed");
      }
      package.SaveDeleted(*archive->stream(), entry, slot, big_id);
    }
  }
  for (const auto& addition : additions) {
    const std::string name = UnescapeName(addition.first);
    RequireScriptName(name);
    package.RemoveAdded(name, big_id);
  }
}

}  // namespace

void FileSystemEngine::WriteBackup() {
  Report(MessageKind::kHeading, "Writing the restore package " + options_.backup_dir);
  std::optional<BackupPackage> own;
  BackupPackage& package =
      options_.backup_package ? *options_.backup_package : own.emplace(options_.backup_dir);
  try {
    SaveFileSystemForRestore(package);
    SaveMountedBigsForRestore(package);
  } catch (...) {
    // Nothing of the archives changes now; the files the script changed are
    // still to be taken back.
    package.ForgetEntries();
    throw;
  }
  package.Finish(options_.run_summary);
  Report(MessageKind::kStep, "Saved " + std::to_string(package.replaced()) + " replaced and " +
                                 std::to_string(package.deleted()) +
                                 " deleted entries; restore.txt takes back " +
                                 std::to_string(package.added()) + " additions too");
}

void FileSystemEngine::SaveWholeArchive(BackupPackage& package, BigArchive& archive,
                                        const std::string& reason) {
  if (package.KeepsFile(archive.file_name())) return;
  if (archive.was_compressed()) {
    // Its file is the unpacked form now; a copy of that would not give back its bytes.
    throw Error("--backup: " + archive.file_name() + " is stored compressed and would have to be " +
                "saved whole (" + reason + "); run -decompress on it first, then run again");
  }
  Report(MessageKind::kStep, "Saving " + archive.file_name() + " whole: " + reason);
  package.SaveFile(archive.file_name(), *archive.stream());
}

void FileSystemEngine::SaveFileSystemForRestore(BackupPackage& package) {
  if (!fs_mounted_) return;
  struct Change {
    size_t slot;
    ArchiveBatch batch;
  };
  std::vector<Change> changes;
  std::string reason;
  if (package.KeepsFile(fs_dir_ + "fifa.fat")) reason = "the script changed fifa.fat";
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    const std::string name = ArchiveName(static_cast<int>(slot));
    if (IsPlainFileName(name) && package.KeepsFile(fs_dir_ + name) && reason.empty())
      reason = "the script changed " + name;
    TaskList& list = fs_tasks_[slot];
    if (list.empty()) continue;
    BigArchive* archive = fs_archives_[slot].get();
    // ApplyTasks leaves such an archive alone.
    if (!archive && platform::PathExists(fs_dir_ + name)) continue;
    ArchiveBatch batch = CollectBatch(archive, list, name, true, BatchMode::kSilent);
    if (batch.indexes.empty() && batch.additions.empty()) continue;
    changes.push_back({slot, std::move(batch)});
  }
  NameCounts counts;
  for (const Change& change : changes) {
    if (!reason.empty() || !DeletesAny(change.batch.streams)) continue;
    if (counts.empty()) {
      for (const auto& open : fs_archives_) {
        if (open) CountNames(*open, counts);
      }
      // fifa.fat keeps the records of an archive that did not open.
      for (const FatRecord& record : fat_->records()) {
        if (unopened_slots_.count(record.archive) > 0) ++counts[record.hash];
      }
    }
    const BigEntry* stays = DeletedNameThatStays(*fs_archives_[change.slot], change.batch.indexes,
                                                 change.batch.streams, counts);
    if (stays) reason = "the run deletes " + stays->name + ", whose name stays in the file system";
  }

  if (!reason.empty()) {
    // fifa.fat and the .bh files are rewritten from the archives the script
    // changed even where no task changes an archive.
    for (const Change& change : changes) {
      BigArchive* archive = fs_archives_[change.slot].get();
      if (archive) {
        SaveWholeArchive(package, *archive, reason);
      } else {
        package.RemoveLater(fs_dir_ + ArchiveName(static_cast<int>(change.slot)));
      }
    }
    package.SaveFile(fs_dir_ + "fifa.fat");
    for (size_t slot = 0; slot < fs_archives_.size() && options_.write_headers; ++slot) {
      if (!fs_archives_[slot] && fs_tasks_[slot].empty()) continue;
      const std::string header = HeaderFileFor(slot, false);
      if (header.empty()) continue;
      // A .bh file still to be written is made after restore.txt is.
      if (platform::FileExists(fs_dir_ + header)) {
        package.SaveFile(fs_dir_ + header);
      } else {
        package.RemoveLater(fs_dir_ + header);
      }
    }
    return;
  }
  if (changes.empty()) return;

  package.UseFileSystem(fs_dir_, options_.game_type, options_.write_headers);
  for (const Change& change : changes) {
    SaveEntries(package, fs_archives_[change.slot].get(), change.batch.indexes,
                change.batch.streams, change.batch.additions, static_cast<int>(change.slot), "");
  }
}

void FileSystemEngine::SaveMountedBigsForRestore(BackupPackage& package) {
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    TaskList& list = mounted_tasks_[big];
    if (list.empty() || !mounted_bigs_[big]) continue;
    BigArchive& archive = *mounted_bigs_[big];
    const std::string& file = archive.file_name();
    // The script's own lines changed the file: restore.txt copies it back whole.
    if (package.KeepsFile(file)) continue;
    ArchiveBatch batch = CollectBatch(&archive, list, file, false, BatchMode::kSilent);
    NameCounts counts;
    if (DeletesAny(batch.streams)) CountNames(archive, counts);
    if (const BigEntry* stays =
            DeletedNameThatStays(archive, batch.indexes, batch.streams, counts)) {
      SaveWholeArchive(package, archive,
                       "the run deletes " + stays->name + ", which it holds twice");
      continue;
    }
    SaveEntries(package, &archive, batch.indexes, batch.streams, batch.additions, -1,
                package.UseBig(file));
  }
}

}  // namespace vestrak
