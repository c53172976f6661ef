// --backup: the restore package, written before the first archive changes. The
// batches are collected exactly as ApplyTasks collects them, so the package
// holds what the run is about to replace or delete, and nothing else.
#include "base/error.h"
#include "engine/backup_package.h"
#include "engine/file_system_engine.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// An empty problem from NameProblem means the name can stand in restore.txt; otherwise the run
// stops here, before any archive is written.
void RequireScriptName(const std::string& name) {
  const std::string problem = BackupPackage::NameProblem(name);
  if (problem.empty()) return;
  throw Error("--backup: the entry name \"" + name +
              "\" cannot be written into restore.txt: " + problem + "; nothing was changed");
}

}  // namespace

void FileSystemEngine::WriteBackup() {
  Report(MessageKind::kHeading, "Writing the restore package " + options_.backup_dir);
  BackupPackage package(options_.backup_dir);
  // slot is the file system archive slot, or -1 for a mounted BIG; big_id is "" for the file
  // system, else the id UseBig gave.
  auto save = [&](BigArchive* archive, TaskList& list, const std::string& label, int slot,
                  const std::string& big_id) {
    ArchiveBatch batch = CollectBatch(archive, list, label, slot >= 0, BatchMode::kSilent);
    for (size_t k = 0; k < batch.indexes.size(); ++k) {
      const BigEntry& entry = archive->entries()[static_cast<size_t>(batch.indexes[k])];
      RequireScriptName(entry.name);
      // A non-null stream marks a replacement and a null one a deletion, the same split
      // ApplyToArchive makes.
      if (batch.streams[k]) {
        package.SaveReplaced(*archive->stream(), entry, big_id);
      } else {
        // Only a deletion's put-back line names its slot, and a script line cannot name a slot
        // above 99, so slot 100 stops the run.
        if (slot > 99) {
          throw Error("--backup: " + entry.name + " lies in archive slot " + std::to_string(slot) +
                      ", which a script line cannot name; nothing was changed");
        }
        package.SaveDeleted(*archive->stream(), entry, slot, big_id);
      }
    }
    for (const auto& addition : batch.additions) {
      // Addition names in tasks are escaped; the script deletes the entry by its unescaped name,
      // so that is the one checked.
      const std::string name = UnescapeName(addition.first);
      RequireScriptName(name);
      package.RemoveAdded(name, big_id);
    }
  };
  bool file_system_used = false;
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    TaskList& list = fs_tasks_[slot];
    if (list.empty()) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    BigArchive* archive = fs_archives_[slot].get();
    // ApplyTasks leaves such an archive alone.
    if (!archive && platform::PathExists(fs_dir_ + name)) continue;
    // The file system is registered once, at the first slot that will be written; a run touching
    // only mounted BIGs never registers it.
    if (!file_system_used) {
      package.UseFileSystem(fs_dir_, options_.game_type, options_.write_headers);
      file_system_used = true;
    }
    save(archive, list, name, static_cast<int>(slot), "");
  }
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    TaskList& list = mounted_tasks_[big];
    if (list.empty() || !mounted_bigs_[big]) continue;
    const std::string& file = mounted_bigs_[big]->file_name();
    // UseBig runs before save so every line for this BIG carries its id.
    save(mounted_bigs_[big].get(), list, file, -1, package.UseBig(file));
  }
  package.Finish(options_.run_summary);
  Report(MessageKind::kStep, "Saved " + std::to_string(package.replaced()) + " replaced and " +
                                 std::to_string(package.deleted()) +
                                 " deleted entries; restore.txt takes back " +
                                 std::to_string(package.added()) + " additions too");
}

}  // namespace vestrak
