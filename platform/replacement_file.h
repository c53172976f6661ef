// New files that replace an existing one atomically, and the unique names that
// keep the temporary files of runs sharing a folder apart.
#ifndef VESTRAK_PLATFORM_REPLACEMENT_FILE_H_
#define VESTRAK_PLATFORM_REPLACEMENT_FILE_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vestrak::platform {

// stem + "-" + 16 hex digits from the operating system's random source + ".tmp"
// ("~fsh3_12-0123456789abcdef.tmp"). Two runs never pick the same name in
// practice; creating the file with OpenMode::kCreateNew makes sure of it.
std::string UniqueFileName(std::string_view stem);
// True when name has the shape UniqueFileName(stem) gives (letter case
// ignored, as a file search ignores it).
bool IsUniqueFileName(std::string_view name, std::string_view stem);

// The stem of every ReplacementFile's name.
inline constexpr std::string_view kReplacementFileStem = "~vestrak";

// A new file beside target that will replace it. It is created in target's
// folder (the folder of the file a link names, on POSIX) as
// UniqueFileName(kReplacementFileStem), exclusively (never through a link, never over
// an existing file), and held from creation until it has been renamed over
// target: no other process can delete or take it meanwhile (flock on POSIX, no
// sharing on Windows), so RemoveStaleReplacementFiles leaves it alone.
//
// The destructor discards the file unless Commit succeeded. Not copyable.
class ReplacementFile {
 public:
  // operation names the change in Commit's messages ("write: fifa.fat: file is
  // in use"). Raises vestrak::Error naming target's folder when no file can be
  // created there.
  explicit ReplacementFile(std::string target, std::string_view operation = "replace");
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The new content goes here; valid until Commit or Discard.
  File& file() { return *file_; }
  const std::string& target() const { return target_; }
  // The temporary file's own path.
  const std::string& path() const { return path_; }

  // Flushes the data to the disk and renames the file over target atomically
  // while still holding it, then closes it. An existing target's permissions
  // (and, where the system allows, owner) or Windows attributes carry over. A
  // target that is a directory, read-only ("<operation>: <target>: file is
  // read-only") or held open exclusively ("... file is in use") is refused. On
  // any failure this raises, target is unchanged and the temporary file is gone.
  void Commit();
  // Makes data the whole content (from the start; space reserved beyond it is
  // given back), then Commit.
  void CommitContent(const void* data, size_t size);
  // Closes and removes the temporary file; nothing after Commit.
  void Discard() noexcept;

 private:
  std::string target_;
  std::string operation_;
  // The name the rename replaces: target_ as the system sees it.
  std::string host_target_;
  std::string path_;
  std::unique_ptr<File> file_;  // null once committed or discarded
};

// Removes the leftovers of runs that died in dir: files named like a
// ReplacementFile that no process holds (a held one is never touched, nor a
// read-only one). Returns how many were removed.
int RemoveStaleReplacementFiles(const std::string& dir);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_REPLACEMENT_FILE_H_
