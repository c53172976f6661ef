// Atomic replacement of files on Win32: ReplaceFile of file_system.h.
#include <memory>

#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// A rename never copies: across volumes it fails with ERROR_NOT_SAME_DEVICE and
// the data is copied next to the target first, so the target is at every moment
// either the old file or the complete new one (MOVEFILE_COPY_ALLOWED would
// overwrite the target in place).
constexpr DWORD kRenameFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// ERROR_SUCCESS or the reason the rename failed.
DWORD Rename(const std::string& source, const std::string& target) {
  return ChangeDisk(DiskChange::kRename, target, FALSE,
                    [&] { return ::MoveFileExA(source.c_str(), target.c_str(), kRenameFlags); })
             ? ERROR_SUCCESS
             : ::GetLastError();
}

}  // namespace

void ReplaceFile(const std::string& source, const std::string& target) {
  CheckReplaceTarget("replace", target);
  // The new content must be on disk before the name points at it.
  File::Open(source, OpenMode::kReadWrite)->Sync();
  DWORD error = Rename(source, target);
  if (error == ERROR_SUCCESS) return;
  if (error != ERROR_NOT_SAME_DEVICE) ThrowRenameError("replace", target, error);
  {
    std::unique_ptr<File> from = File::Open(source, OpenMode::kRead);
    ReplacementFile copy(target, "replace");
    CopyStream(*from, copy.file(), from->Size());
    copy.Commit();
  }
  // The target holds the new content now; a source that refuses to go is only a
  // leftover and does not undo the replacement.
  ChangeDisk(DiskChange::kRemove, source, FALSE, [&] { return ::DeleteFileA(source.c_str()); });
}

}  // namespace vestrak::platform
