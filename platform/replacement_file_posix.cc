// ReplacementFile on POSIX: the file is created with O_EXCL, locked with flock
// and renamed over the target while the lock is still held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/posix_support.h"
#include "platform/replacement_file.h"

namespace vestrak::platform {

namespace {

// A clash of two 64-bit random names is not expected at all; the bound only
// keeps a broken random source from looping forever.
constexpr int kNameAttempts = 100;

// The folder that messages name: the target's own directory part, or the
// working directory for a bare file name.
std::string FolderOf(const std::string& target) {
  std::string folder = DirectoryPart(target);
  return folder.empty() ? CurrentDirectory() : folder;
}

[[noreturn]] void ThrowCreateError(const std::string& target, int error_number) {
  throw Error(PosixErrorText("create temporary file", FolderOf(target), error_number) +
              "; the folder must allow new files");
}

// True when name still refers to the file open as fd.
bool NameRefersTo(const std::string& name, int fd) {
  struct stat by_name, by_fd;
  return ::lstat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view operation)
    : target_(std::move(target)), operation_(operation) {
  host_target_ = FollowLink(HostPath(target_));
  const std::string directory = DirectoryPart(host_target_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = directory + UniqueFileName(kReplacementFileStem);
    ScopedFd fd(RetryOnInterrupt([&] {
      return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      ThrowCreateError(target_, errno);
    }
    if (RetryOnInterrupt([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
      // Another run's clean-up took the new, still unlocked file for a dead
      // run's leftover and is removing it; a fresh name avoids the race.
      if (errno == EWOULDBLOCK) continue;
      int error_number = errno;
      ::unlink(name.c_str());
      ThrowPosixError("lock", name, error_number);
    }
    // The clean-up may also have removed the file between create and lock.
    if (!NameRefersTo(name, fd.get())) continue;
    path_ = std::move(name);
    file_ = File::Adopt(path_, fd.release());
    return;
  }
  ThrowCreateError(target_, EEXIST);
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
        (void)::fchown(fd, st.st_uid, st.st_gid);
      }
      if (::fchmod(fd, st.st_mode & 07777) != 0) ThrowPosixError("chmod", path_, errno);
    }
    file_->Sync();
    if (::rename(path_.c_str(), host_target_.c_str()) != 0) {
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
  ::unlink(path_.c_str());
  file_.reset();
}

}  // namespace vestrak::platform
