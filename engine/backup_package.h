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
// restore.txt names the package through one variable set on its first lines and
// the file system through its one mountfs line: the user edits those when the
// package or the FS folder moves.
#ifndef VESTRAK_ENGINE_BACKUP_PACKAGE_H_
#define VESTRAK_ENGINE_BACKUP_PACKAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/big_directory.h"

namespace vestrak {

class BackupPackage {
 public:
  // dir: a full path with a trailing separator, new or empty (the driver checks);
  // created with its parents when missing. Raises vestrak::Error on failure.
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
  // Saves the file at path as it is now (a file the run changes in place, as
  // -compress does); restore.txt copies it back there.
  void SaveFile(const std::string& path);

  // Writes restore.txt and README.txt (summary: the script or operation).
  void Finish(const std::string& summary);

  const std::string& dir() const { return dir_; }
  int replaced() const { return replaced_; }
  int deleted() const { return deleted_; }
  int added() const { return added_; }
  int files() const { return files_; }

 private:
  // Copies size bytes of source from offset into a new numbered file of the
  // package; returns the path restore.txt gives for it.
  std::string SaveBytes(Stream& source, uint64_t offset, uint64_t size);
  std::string Suffix(const std::string& big_id) const;

  std::string dir_;
  std::vector<std::string> setup_lines_;
  std::vector<std::string> mount_lines_;
  std::vector<std::string> delete_lines_;
  std::vector<std::string> put_back_lines_;
  int saved_files_ = 0;
  int replaced_ = 0;
  int deleted_ = 0;
  int added_ = 0;
  int files_ = 0;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_BACKUP_PACKAGE_H_
