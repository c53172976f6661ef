// FsLock on POSIX: flock on a descriptor opened for reading, which any user who
// may read the file can hold.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/fs_lock.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

// The name is taken again only when someone removes or replaces the file
// between the open and the lock; the bound keeps that from looping forever.
constexpr int kAttempts = 100;

bool FolderRefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// True when host still reaches the file open as fd.
bool NameReaches(const std::string& host, int fd) {
  struct stat by_name, by_fd;
  return ::lstat(host.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

}  // namespace

std::unique_ptr<FsLock> FsLock::Take(const std::string& path, LockMode mode) {
  const std::string host = HostPath(path);
  const bool exclusive = mode == LockMode::kExclusive;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Creating the lock file is a change to the disk like any other.
    auto open = [&host](int flags) {
      auto call = [&] {
        return ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
      };
      return (flags & O_CREAT) != 0 ? ChangeDiskRetrying(DiskChange::kCreate, host, call)
                                    : RetryOnInterrupt(call);
    };
    ScopedFd fd(open(exclusive ? O_CREAT : 0));
    if (!fd.valid() && exclusive && FolderRefusesNewFiles(errno)) fd.reset(open(0));
    if (!fd.valid()) {
      if (errno == ENOENT) return nullptr;
      ThrowPosixError("lock", path, errno);
    }
    if (RetryOnInterrupt(
            [&] { return ::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) != 0) {
      if (errno == EWOULDBLOCK) throw Error("lock: " + path + ": file is in use");
      ThrowPosixError("lock", path, errno);
    }
    if (NameReaches(host, fd.get())) return std::unique_ptr<FsLock>(new FsLock(fd.release()));
  }
  throw Error("lock: " + path + ": the file keeps being replaced");
}

FsLock::~FsLock() { ::close(static_cast<int>(handle_)); }

}  // namespace vestrak::platform
