// ReplacementFile on POSIX: the file is created held (flock) and renamed over
// the target while the lock is still held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/posix_support.h"
#include "platform/replacement_file.h"

namespace vestrak::platform {

namespace {

// The folder that messages name: the target's own directory part, or the
// working directory for a bare file name.
std::string FolderOf(const std::string& target) {
  std::string folder = DirectoryPart(target);
  return folder.empty() ? CurrentDirectory() : folder;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view operation)
    : target_(std::move(target)), operation_(operation) {
  host_target_ = FollowLink(HostPath(target_));
  file_ = CreateHeldFile(
      DirectoryPart(host_target_), [] { return UniqueFileName(kReplacementFileStem); },
      FolderOf(target_));
  path_ = file_->path();
}

void ReplacementFile::Commit() {
  if (!file_) throw Error(operation_ + ": " + target_ + ": the new file was already closed");
  try {
    struct stat st;
    bool replacing = ::stat(host_target_.c_str(), &st) == 0;
    if (replacing) {
      if (S_ISDIR(st.st_mode)) ThrowPosixError(operation_, target_, EISDIR);
      if ((st.st_mode & S_IWUSR) == 0) {
        throw Error(operation_ + ": " + target_ + ": file is read-only");
      }
    }
    // Replacing a file takes it from whoever holds it open, which Windows
    // refuses. The probe's lock lasts until the rename is done.
    bool held_open = false;
    ScopedFd probe = ProbeFileLock(AT_FDCWD, host_target_.c_str(), &held_open);
    if (held_open) throw Error(operation_ + ": " + target_ + ": file is in use");
    const int fd = static_cast<int>(file_->handle());
    if (replacing) {
      // A hive or archive of another user (the program run through sudo) stays
      // theirs; an unprivileged run cannot give files away and keeps its own.
      if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        (void)ChangeDisk(DiskChange::kAttributes, path_,
                         [&] { return ::fchown(fd, st.st_uid, st.st_gid); });
      }
      if (ChangeDisk(DiskChange::kAttributes, path_,
                     [&] { return ::fchmod(fd, st.st_mode & 07777); }) != 0) {
        ThrowPosixError("chmod", path_, errno);
      }
    }
    file_->Sync();
    if (ChangeDisk(DiskChange::kRename, host_target_,
                   [&] { return ::rename(path_.c_str(), host_target_.c_str()); }) != 0) {
      ThrowPosixError(operation_, target_, errno);
    }
  } catch (...) {
    Discard();
    throw;
  }
  SyncDirectory(DirectoryPart(host_target_));
  file_.reset();
}

void ReplacementFile::Discard() noexcept {
  if (!file_) return;
  // Removed while still locked, so no clean-up can mistake it for a leftover
  // in between. Unwinding may already carry the real failure; a leftover
  // temporary file is all that a failed unlink loses.
  ChangeDisk(DiskChange::kRemove, path_, [&] { return ::unlink(path_.c_str()); });
  file_.reset();
}

}  // namespace vestrak::platform
