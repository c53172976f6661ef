// CreateHeldFile on POSIX: O_EXCL, then flock, then a check that the name
// still reaches the locked file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/held_file.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

// A clash of two 64-bit random names is not expected at all; the bound only
// keeps a broken random source from looping forever.
constexpr int kNameAttempts = 100;

// True when name still refers to the file open as fd.
bool NameRefersTo(const std::string& name, int fd) {
  struct stat by_name, by_fd;
  return ::lstat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

}  // namespace

std::unique_ptr<File> CreateHeldFile(const std::string& directory,
                                     const std::function<std::string()>& make_name,
                                     const std::string& message_folder) {
  int error_number = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = directory + make_name();
    ScopedFd fd(ChangeDiskRetrying(DiskChange::kCreate, name, [&] {
      return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      error_number = errno;
      break;
    }
    if (RetryOnInterrupt([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
      // Another run's clean-up took the new, still unlocked file for a dead
      // run's leftover and is removing it; a fresh name avoids the race.
      if (errno == EWOULDBLOCK) continue;
      int lock_error = errno;
      ChangeDisk(DiskChange::kRemove, name, [&] { return ::unlink(name.c_str()); });
      ThrowPosixError("lock", name, lock_error);
    }
    // The clean-up may also have removed the file between create and lock.
    if (!NameRefersTo(name, fd.get())) continue;
    return File::Adopt(std::move(name), fd.release());
  }
  throw Error(PosixErrorText("create temporary file", message_folder, error_number) +
              "; the folder must allow new files");
}

}  // namespace vestrak::platform
