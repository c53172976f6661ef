// FileSystemEngine, the file-system engine. It holds one mounted file system (fifa.fat and the
// zdata_NN.big archives it names, in the FS directory) and any number of separately
// mounted BIG archives, and carries the parser's task list from checking to changed
// archives, a rebuilt fifa.fat and new .bh files (listing and unpacking a mounted
// file system read it from outside: file_system_listing.h). The driver uses one engine per run, in
// this order (each step optional but the first and last):
//
//   FileSystemEngine engine(fs_dir, &sink, options);  // "" = no file system; opens
//                                  // nothing, removes dead runs' copies from the
//                                  // current directory
//   engine.MountFS();  engine.MountBigs(mounts);
//   engine.PrepareTasks(tasks);  engine.ApplyTasks();
//   engine.WriteFat();  engine.WriteHeaderFiles();
//   engine.FinishRun();
//   // destructor = Free: closes every archive, recompresses those stored compressed
//
// Files change only in ApplyTasks (archives), WriteFat (fifa.fat) and
// WriteHeaderFiles (.bh files), and in MountFS when it repairs what a stopped run
// left: before ApplyTasks changes the first archive of the file system, a
// journal beside fifa.fat names the archives it changes (fs_journal.h); FinishRun
// removes it. MountFS finding one rebuilds fifa.fat and the .bh files from the
// archives (their own undo journals rolled back as they open) before going on.
// PrepareTasks reads archives and source files and writes temporary copies
// ("~fsh..", "~fsc..", "~bc..", each with a random part of its own) in the
// current directory, which ApplyTasks, or the destructor after a failure,
// deletes; another run's copies are never touched. While it has copies the
// engine holds a run marker there (run_files.h) whose id the copies' names
// carry; the constructor removes the copies of runs that were killed.
//
// Task errors are reported (kWarning) and never raised. Raised to the caller: a
// damaged fifa.fat (MountFS), a failure inside an archive rewrite (ApplyTasks, the
// archives not yet processed stay as they were), a failure to measure an archive
// or to write fifa.fat or a .bh file, and codec failures. All are vestrak::Error
// naming the file. A temporary copy that cannot be created or written (a full
// disk) raises FatalError from PrepareTasks, before any archive changes.
//
// The engine's operations live in one file per job: file_system_engine.cc (life cycle, slots),
// mount.cc, task_sorting.cc (placeholders, checking and sorting),
// task_content.cc (loading, FSH hashes, compression), temp_copies.cc (temporary copies),
// apply.cc, index_rebuild.cc (fifa.fat and .bh rebuild), dry_run.cc (the plan
// instead of the changes), backup.cc (the restore package, backup_package.h).
#ifndef VESTRAK_ENGINE_RUN_FILE_SYSTEM_ENGINE_H_
#define VESTRAK_ENGINE_RUN_FILE_SYSTEM_ENGINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/events.h"
#include "base/stream.h"
#include "engine/file_pool.h"
#include "formats/big_archive.h"
#include "formats/fat_index.h"
#include "formats/fs_journal.h"
#include "platform/fs_lock.h"
#include "platform/output_guard.h"
#include "platform/replacement_file.h"
#include "platform/run_files.h"
#include "tasks/task.h"

namespace vestrak {

class BackupPackage;

// Element N is the task list of archive N.
using TasksByArchive = std::vector<TaskList>;

// An archive that receives adds by default is moved on once the count of its
// entries (those before the run plus the adds it got) passes this number.
constexpr int kMaxDefaultAdds = 500;

// The FAT record of entry index of archive: its name hash, its measured size and
// compressed state (ReadEntryInfo: at most five bytes read), then the game
// pattern of its name for game_type. Archive is 0; the caller sets it.
FatRecord MakeFatRecord(const BigArchive& archive, int index, const std::string& game_type);

// The .bh file of an archive: every ".big" of its name becomes ".bh"; a name
// without one has none ("").
std::string HeaderFileName(std::string name);

// What a run sets on the engine before anything is mounted.
struct EngineOptions {
  // The game pattern table WriteFat uses.
  std::string game_type = "fifa06";
  // kRead for runs that only read (listings, extraction, unpacking): archives are
  // opened without writing anything of them, and ApplyTasks only extracts.
  BigAccess access = BigAccess::kReadWrite;
  // Whether the run writes .bh files after fifa.fat (recorded in the journal, so
  // the repair after a stop does what the run would have done).
  bool write_headers = true;
  // A plan instead of the changes (dry_run.cc): everything up to the first write
  // runs as usual, with the archives only read; then every change is reported as
  // what would happen. Nothing of the user's is written or removed: no archive,
  // fifa.fat, .bh file, extracted file, directory, temporary copy or run marker.
  bool dry_run = false;
  // When set (a full path with a trailing separator), ApplyTasks first writes a
  // restore package there (backup_package.h): the stored bytes of every entry
  // the run replaces or deletes (or the archives whole, where only their own
  // copy gives them back exactly: backup.cc) and restore.txt. run_summary
  // names the run in the package's README.txt.
  std::string backup_dir;
  std::string run_summary;
  // The run's package when the run made it before the engine (the script's
  // copy and rmdir lines saved files into it); null: ApplyTasks makes its own.
  BackupPackage* backup_package = nullptr;
  // A dry run of a file system still to be created: MountFS mounts an empty
  // fifa.fat in memory (FatIndex::MakeEmpty) instead of reading one.
  bool new_file_system = false;
};

class FileSystemEngine {
 public:
  // Every report goes through sink (not owned; null: none); opens nothing.
  FileSystemEngine(const std::string& fs_dir, MessageSink* sink, EngineOptions options);
  ~FileSystemEngine();
  FileSystemEngine(const FileSystemEngine&) = delete;
  FileSystemEngine& operator=(const FileSystemEngine&) = delete;

  // Takes the lock of the file system in fs_dir() (platform/fs_lock.h) unless
  // this engine holds it; nothing without a fifa.fat there. Shared for a run
  // that only reads or plans; exclusive for one that changes files, and for a
  // reader that finds a stopped run to repair. Held until the engine goes away.
  // Raises, when another run holds it,
  //   "lock: <fs_dir>fifa.fat.lock: file is in use; if another run is using
  //   this file system, run again when it has finished".
  void LockFileSystem();
  // Takes the lock (LockFileSystem), then loads fs_dir() + "fifa.fat" and opens
  // every archive its name table lists that exists in fs_dir(). A damaged
  // fifa.fat raises; an archive that fails to open is reported and left out,
  // and WriteFat keeps its records as they were.
  void MountFS();
  // Opens (or, for is_new, creates) every mounted BIG; failures are reported and
  // that mount's slot stays empty.
  void MountBigs(const BigMountList& mounts);
  // Expands placeholders, checks every task against fifa.fat or its mounted BIG,
  // distributes the tasks over fs_tasks() / mounted_tasks_, opens their data, stamps
  // FSH hash texts and compresses, on temporary copies. Adds the engine's copies
  // to tasks; marks expanded and failed tasks TaskOp::kSetAside.
  void PrepareTasks(TaskList& tasks);
  // Extracts, then hands each archive its replacements, deletions and additions
  // in one ApplyChanges batch; releases task data and deletes temporary files.
  void ApplyTasks();
  // Rebuilds fifa.fat from the open FS archives with the game pattern table of
  // game_type. No-op without a mounted file system.
  void WriteFat();
  // Writes the .bh file of every open FS archive. No-op without a file system.
  void WriteHeaderFiles();
  // Removes the run's journal: every step that changes files is done.
  void FinishRun();

  // Makes a temporary copy of source in the current directory, named
  // RunMarker::FileName("~" + prefix + list_index + "_" + task_index) and created
  // new (the first copy creates the run marker), and returns it positioned at 0.
  // A copy that cannot be created or written raises FatalError naming file_name.
  std::shared_ptr<Stream> MakeTempCopy(const std::string& prefix, int list_index,
                                       const std::string& file_name, Stream& source,
                                       int task_index);

  // Whether an archive name of fifa.fat (untrusted) is a plain file name: not
  // empty, no path, so that joined to fs_dir() it stays inside.
  static bool IsPlainFileName(const std::string& name);

  const std::string& fs_dir() const { return fs_dir_; }
  const EngineOptions& options() const { return options_; }
  bool fs_mounted() const { return fs_mounted_; }
  // The mounted fifa.fat; null before MountFS.
  const FatIndex* fat() const { return fat_.get(); }
  // A guard of fifa.fat, every archive it names (also one that failed to open)
  // and their .bh files, as they are now: what extractions must never overwrite.
  platform::OutputGuard FileSystemFilesGuard() const;
  // After MountFS: archives of the file system exist but none could be opened.
  // A reader of the file system then has nothing to read, which is a failure
  // rather than an empty result.
  bool NoArchiveReadable() const;
  // One slot per archive name of fifa.fat; nullptr where missing or not opened.
  const std::vector<std::unique_ptr<BigArchive>>& fs_archives() const { return fs_archives_; }
  // Element N is the task list of archive slot N, after PrepareTasks.
  const TasksByArchive& fs_tasks() const { return fs_tasks_; }
  // One slot per BIG mount, in mount order; nullptr where it failed.
  const std::vector<std::unique_ptr<BigArchive>>& mounted_bigs() const { return mounted_bigs_; }
  // Temporary copies made by PrepareTasks (names relative to the current
  // directory); their streams belong to the tasks. Emptied by ApplyTasks.
  const std::vector<std::string>& temp_files() const { return temp_files_; }

 private:
  std::string fs_dir_;
  MessageSink* sink_;
  EngineOptions options_;
  // Declared before every file the engine holds, so it is released after them.
  std::unique_ptr<platform::FsLock> fs_lock_;
  std::unique_ptr<FatIndex> fat_;
  std::vector<std::unique_ptr<BigArchive>> fs_archives_;
  TasksByArchive fs_tasks_;  // same length as fs_archives_
  std::vector<std::unique_ptr<BigArchive>> mounted_bigs_;
  TasksByArchive mounted_tasks_;  // same length as mounted_bigs_
  bool fs_mounted_ = false;
  std::vector<std::string> temp_files_;

  void Report(MessageKind kind, const std::string& text) const;

  // Slots. A slot is usable when it lies inside fifa.fat's name table and its name
  // is a plain file name (no path, not empty), so nothing outside fs_dir() is touched.
  bool SlotUsable(int slot) const;
  // Reports why a task for name cannot go to slot ("Error " + verb + " ...") and
  // returns false, or returns true when the slot is usable.
  bool CheckSlot(int slot, const std::string& verb, const std::string& name) const;
  std::string ArchiveName(int slot) const;

  // Index of the last open mounted BIG whose Id is id, or -1 (reported).
  int FindMountedBig(const std::string& id, const std::string& task_name) const;

  // Preparation stages (task_sorting.cc, task_content.cc).
  void ExpandPlaceholders(TaskList& tasks);
  // The archives whose entries a placeholder task's pattern is matched against.
  std::vector<const BigArchive*> PlaceholderSources(const Task& pattern) const;
  // Appends a copy of pattern for every entry of sources that its name matches.
  void AppendMatchingEntries(const Task& pattern, const std::vector<const BigArchive*>& sources,
                             TaskList& tasks);
  void ChooseDefaultAddArchive();
  void SortFsTask(Task& task);
  // home: the slot of the archive fifa.fat puts the task's name in, or -1.
  void SortFsReplace(const Task& task, int home);
  void SortFsAdd(const Task& task, int home);
  void SortFsExtractOrDelete(const Task& task, int home);
  void MoveOnFromFullDefaultArchive();
  void SortBigTask(Task& task);
  // found: whether mounted BIG big holds the task's name already.
  void SortBigAdd(const Task& task, int big, bool found);
  void LoadSources();
  // A replacement of an FSH entry by a .png file: the PNG imported into a copy
  // of the entry's FSH (texture_replacement.cc), which the task then stores.
  void ConvertPngTextures();
  void HashTextures();
  // The hash text mode of task gives its texture (existing: the index of the
  // entry it replaces in archive, or -1), or nothing after a task error.
  std::optional<std::string> HashTextFor(const Task& task, BigArchive* archive, int existing);
  void StampTexture(Task& task, int list, int index);
  void CompressTasks();
  // Applying (apply.cc).
  // The changes of one archive, as ApplyChanges takes them.
  struct ArchiveBatch {
    std::vector<int> indexes;
    std::vector<Stream*> streams;  // null: delete
    std::vector<std::pair<std::string, Stream*>> additions;
  };
  // kApply extracts and reports as the run goes; kPlan reports the extractions
  // as what would happen; kSilent neither extracts nor reports.
  enum class BatchMode { kApply, kPlan, kSilent };
  // Walks list in task order: the batch of archive (null: one still to be
  // created, which holds nothing), the first task for an entry winning.
  ArchiveBatch CollectBatch(BigArchive* archive, TaskList& list, const std::string& label,
                            bool fs_side, BatchMode mode);
  void ApplyToArchive(BigArchive& archive, TaskList& list, const std::string& label, bool fs_side);
  // How archives are opened: only read in a dry run.
  BigAccess OpenAccess() const;
  // Dry run (dry_run.cc): ApplyTasks, WriteFat and WriteHeaderFiles as plans.
  void PlanTasks();
  void PlanArchive(BigArchive* archive, TaskList& list, const std::string& label, bool fs_side,
                   int slot);
  void PlanFat() const;
  void PlanHeaderFiles() const;
  // Entries slot's archive holds after the planned changes; -1 where nothing is planned.
  std::vector<int64_t> planned_counts_;
  // Backup (backup.cc): the restore package, before any archive changes.
  void WriteBackup();
  void SaveFileSystemForRestore(BackupPackage& package);
  void SaveMountedBigsForRestore(BackupPackage& package);
  // Saves archive whole (its file's bytes) for restore.txt to copy back.
  void SaveWholeArchive(BackupPackage& package, BigArchive& archive, const std::string& reason);
  void ReleaseData(TaskList& list);
  // A new empty archive in slot of the file system, named name; false (warned)
  // when it cannot be made.
  bool CreateArchive(size_t slot, const std::string& name);
  // Before the first archive of the file system changes: the journal naming them.
  void BeginJournal();
  // fifa.fat and the .bh files rebuilt after a run that stopped halfway.
  void RepairStoppedRun(const FsJournalContent& stopped);
  // Closes and removes each archive of names (those the stopped run created)
  // that holds nothing: an empty file, or an archive without entries.
  void RemoveEmptyCreatedArchives(const std::vector<std::string>& names);
  // Closes and removes the archive of slot when it holds nothing; true when it
  // was removed.
  bool RemoveEmptyArchive(size_t slot);
  // The game type the stopped run recorded, when it has a pattern table; else
  // the one fifa.fat's records show (reported), or the run's own.
  std::string StoppedRunGameType(const std::string& recorded) const;
  // Adds the records of slot from old_records to fifa.fat again, with a warning.
  void KeepRecords(size_t slot, const std::vector<FatRecord>& old_records);
  // Creates the temporary files that WriteFat and WriteHeaderFiles will fill,
  // with room for what they will hold, so that a folder that refuses new files,
  // a full disk or a held fifa.fat stops the run before any archive changes.
  void PrepareIndexFiles();
  // The .bh file WriteHeaderFiles writes for slot's archive, or "" when it
  // writes none (reported when report is set).
  std::string HeaderFileFor(size_t slot, bool report) const;
  // Temporary copies (temp_copies.cc): those of killed runs in the current
  // directory removed; this run's own deleted and its marker with them.
  void RemoveDeadRunsCopies();
  void DeleteTempFiles();

  // Keeps the many prepared files within the descriptor limit.
  FilePool pool_;
  // Held while temp_files_ may name copies; null before the first copy.
  std::unique_ptr<platform::RunMarker> run_marker_;
  // Default add archive and its counter (see PrepareTasks).
  int default_slot_ = 1;
  int add_counter_ = 0;
  // Names added in this run: to the file system (with their slot) and to each
  // mounted BIG, so that a second add of one name is refused like an add of a
  // name that is already there.
  std::unordered_map<std::string, int> fs_added_;
  std::vector<std::unordered_set<std::string>> big_added_;
  std::unique_ptr<FsJournal> journal_;
  // Made by PrepareIndexFiles, committed by WriteFat and WriteHeaderFiles (one
  // per slot, null where none is prepared).
  std::unique_ptr<platform::ReplacementFile> fat_file_;
  std::vector<std::unique_ptr<platform::ReplacementFile>> header_files_;
  // Slots whose archive exists but could not be opened: fifa.fat keeps their
  // records, since every file they hold would vanish from the game otherwise.
  std::unordered_set<size_t> unopened_slots_;
  // What extractions must never overwrite beyond the files the run holds open:
  // fifa.fat, every archive it names (also one that failed to open) and their
  // .bh files, as they were when ApplyTasks began.
  platform::OutputGuard output_guard_;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_RUN_FILE_SYSTEM_ENGINE_H_
