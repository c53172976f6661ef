// A restore package (--backup): a folder holding the stored bytes of every entry
// a run replaces or deletes, each in a file of its own under entries/, and
// restore.txt, a script that takes the run back: it deletes what the run added
// and puts back what it replaced or deleted, into the archive it came from, with
// its stored bytes (compressed or not) and FSH hashing off, under the run's game
// type and .bh setting. README.txt records the run's summary.
//
// File names in the package are numbers, never taken from entry names, so no
// entry name chooses a path. Every file is flushed to the disk as it is written.
// Entry names must stand unchanged in a script line (NameProblem); the caller
// checks them before anything of the game changes.
//
// Files the run changes, overwrites or removes as files (the script's copy and
// rmdir, -compress, or an archive that only a copy of its own gives back
// exactly) are saved whole the first time the run is about to change them, and
// restore.txt copies them back before anything else; a file (or folder) the run
// creates is removed again. Those lines run while restore.txt is read, before
// its mountfs and task lines, which therefore never address such an archive.
//
// restore.txt names the package through one variable set on its first lines and
// the file system through its one mountfs line: the user edits those when the
// package or the FS folder moves.
#ifndef VESTRAK_ENGINE_RUN_BACKUP_PACKAGE_H_
#define VESTRAK_ENGINE_RUN_BACKUP_PACKAGE_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/big_directory.h"

namespace vestrak {

class BackupPackage {
 public:
  // dir: a full path with a trailing separator, new or empty (the driver checks);
  // created with its parents when the first file is written into it. Raises
  // vestrak::Error on failure.
  explicit BackupPackage(std::string dir);

  // Why name cannot stand in a task line of restore.txt unchanged ("" when it
  // can): the script language cuts fields at commas, keeps quotes, expands
  // wildcards and variables, trims blanks and reads "|c" and "[slash]" itself.
  static std::string NameProblem(const std::string& name);
  // Why a path cannot stand in restore.txt ("" when it can).
  static std::string PathProblem(const std::string& path);

  // The run changes the file system in fs_dir (a full path with a trailing
  // separator); restore.txt mounts it with the run's game type and .bh setting.
  void UseFileSystem(const std::string& fs_dir, const std::string& game_type, bool write_headers);
  // The run changes the mounted BIG file_name; returns the BigID its lines use.
  std::string UseBig(const std::string& file_name);

  // Saves the stored bytes of entry, read from archive, and adds the line that
  // puts them back: a replacement (the entry stays), or an addition into the
  // file system's archive slot (big_id "") or the mounted BIG big_id (deleted).
  void SaveReplaced(Stream& archive, const BigEntry& entry, const std::string& big_id);
  void SaveDeleted(Stream& archive, const BigEntry& entry, int slot, const std::string& big_id);
  // The run adds name: restore.txt deletes it.
  void RemoveAdded(const std::string& name, const std::string& big_id);
  // Before the run changes or removes the file at path (a full path): the first
  // time for a path, saves the file as it is now, and restore.txt copies it
  // back; when nothing is there yet, restore.txt removes what the run makes
  // there (the outermost folder on the way that is missing now, else the file),
  // if it exists when Finish writes restore.txt. Nothing happens for a path
  // kept before, inside a folder the run made, or naming a folder. Raises vestrak::Error, with
  // nothing saved, for a path that restore.txt cannot carry.
  void SaveFile(const std::string& path);
  // The same for an archive the caller holds open: its bytes are read from
  // content (the archive file's own bytes).
  void SaveFile(const std::string& path, Stream& content);
  // A file the run makes after Finish (an archive it creates): restore.txt removes it.
  void RemoveLater(const std::string& path);
  // Whether restore.txt gives back the file at path whole (copies it back or
  // removes it).
  bool KeepsFile(const std::string& path) const;
  // Forgets every entry line, the file system and BIG mounts and the files to
  // be made after Finish (saved bytes stay in entries/): after a failure while
  // collecting them, restore.txt takes back only what the script's lines did.
  void ForgetEntries();

  // Writes restore.txt and README.txt (summary: the script or operation).
  void Finish(const std::string& summary);

  const std::string& dir() const { return dir_; }
  int replaced() const { return replaced_; }
  int deleted() const { return deleted_; }
  int added() const { return added_; }
  int files() const { return files_; }
  bool finished() const { return finished_; }
  // Whether a whole file is kept (saved, or to be removed by restore.txt).
  bool holds_files() const { return !file_lines_.empty() || !made_paths_.empty(); }

 private:
  // Copies size bytes of source from offset into a new numbered file of the
  // package; returns the path restore.txt gives for it.
  std::string SaveBytes(Stream& source, uint64_t offset, uint64_t size);
  void MakeFolders();
  std::string Suffix(const std::string& big_id) const;
  // Whether path was kept, or lies in a folder the run made; comparisons ignore
  // ASCII letter case, as the file systems of the games' platform do.
  bool Covers(const std::string& path) const;
  // The checks and bookkeeping of both SaveFile forms; false when path is covered.
  bool BeginKeeping(const std::string& path);

  std::string dir_;
  std::vector<std::string> setup_lines_;
  std::vector<std::string> mount_lines_;
  std::vector<std::string> delete_lines_;
  std::vector<std::string> put_back_lines_;
  // Restore lines for whole files: copies back, and removals of what the run
  // made (left out in Finish when the path is gone by then, unless it is made
  // after Finish).
  std::vector<std::string> file_lines_;
  struct MadePath {
    std::string path;
    bool after_finish = false;
  };
  std::vector<MadePath> made_paths_;
  // Upper-cased, without a trailing separator: every kept path, and the folders
  // the run makes (everything inside them goes with them).
  std::set<std::string> kept_keys_;
  std::vector<std::string> made_folder_keys_;
  bool finished_ = false;
  int saved_files_ = 0;
  int replaced_ = 0;
  int deleted_ = 0;
  int added_ = 0;
  int files_ = 0;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_RUN_BACKUP_PACKAGE_H_
