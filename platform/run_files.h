// Files that a run keeps in a folder other runs share (the engine's temporary
// copies in the working directory), and the marker that tells a live run's
// files from those a killed run left behind. A copy cannot show that itself:
// it is not always held open while its run lives.
//
// A run that makes such files first creates its marker, "~vestrak-<16 hex>.run",
// held for the run's whole life, and gives every file a name carrying the same
// 16 hex digits (FileName). RemoveDeadRunFiles deletes the markers no process
// holds and the files whose marker is gone; a held marker keeps its files.
#ifndef VESTRAK_PLATFORM_RUN_FILES_H_
#define VESTRAK_PLATFORM_RUN_FILES_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vestrak::platform {

class RunMarker {
 public:
  // Creates the marker in directory ("" = the current one), exclusively and
  // held from the start. Raises vestrak::Error
  // naming the folder when it cannot be created.
  explicit RunMarker(const std::string& directory);
  // Closes and removes the marker: the run's files that are left count as
  // leftovers from then on.
  ~RunMarker();
  RunMarker(const RunMarker&) = delete;
  RunMarker& operator=(const RunMarker&) = delete;

  // The 16 hex digits that name this run.
  const std::string& id() const { return id_; }
  const std::string& path() const { return file_->path(); }
  // stem + "-" + id() + "-" + 16 random hex digits + ".tmp"
  // ("~fsh3_12-0123456789abcdef-fedcba9876543210.tmp"): a name for a new file
  // of this run. Create it with OpenMode::kCreateNew.
  std::string FileName(std::string_view stem) const;

 private:
  std::string id_;
  std::unique_ptr<File> file_;
};

// The parts of a name that RunMarker::FileName gives, or nothing for any other
// name (letter case of the hex digits and of ".tmp" ignored).
struct RunFileName {
  std::string stem;
  std::string run_id;
};
std::optional<RunFileName> ParseRunFileName(std::string_view name);

// The marker's name for run_id ("~vestrak-<run_id>.run").
std::string RunMarkerName(std::string_view run_id);

// Removes from directory the leftovers of runs that died: markers no process
// holds, then the files named by RunMarker::FileName with a stem that is_run_stem
// accepts and whose run's marker is gone. A file whose marker exists is never
// touched, nor a read-only or held one. Returns how many files were removed;
// a missing directory has none.
int RemoveDeadRunFiles(const std::string& directory,
                       const std::function<bool(std::string_view stem)>& is_run_stem);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_RUN_FILES_H_
