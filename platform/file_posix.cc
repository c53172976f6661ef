#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/file.h"
#include "platform/open_file_registry.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreate:
      // Truncation waits until the lock is held (see Open), so a file that
      // another run holds is never emptied.
      return O_RDWR | O_CREAT;
    case OpenMode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::kOutput:
      return O_RDWR | O_CREAT | O_NOFOLLOW;
  }
  return O_RDONLY;
}

FileIdentity IdentityFromStat(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Non-blocking only for the open itself: a FIFO given as a file name would
// otherwise wait for a writer forever.
int OpenHost(const std::string& host, int flags) {
  auto open = [&] { return ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666); };
  if ((flags & O_CREAT) != 0) return ChangeDiskRetrying(DiskChange::kCreate, host, open);
  return RetryOnInterrupt(open);
}

// Descriptors are opened non-blocking (see OpenHost); reads and writes block.
void MakeBlocking(int fd, const std::string& path) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ThrowPosixError("open", path, errno);
  }
}

[[noreturn]] void ThrowOutputOpenError(const std::string& host, const std::string& path,
                                       int error) {
  struct stat st;
  // O_NOFOLLOW reports a link as the last component with ELOOP.
  if (error == ELOOP && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    throw Error("open: " + path + ": is a symbolic link, not followed");
  }
  ThrowPosixError("open", path, error);
}

// An existing output whose owner-write bit is clear (the read-only attribute)
// cannot be opened for writing unless the process may override permissions; it
// is opened for reading, so the caller can look at it before MakeWritable.
ScopedFd OpenOutput(const std::string& host, const std::string& path, Share share, bool* writable) {
  ScopedFd fd(OpenHost(host, OpenFlags(OpenMode::kOutput)));
  *writable = fd.valid();
  if (fd.valid()) return fd;
  int error = errno;
  if (error == EACCES && share == Share::kShared) {
    fd.reset(OpenHost(host, O_RDONLY | O_NOFOLLOW));
    if (fd.valid()) return fd;
  }
  ThrowOutputOpenError(host, path, error);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(HostPath(path).c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

std::unique_ptr<File> File::Open(const std::string& path, OpenMode mode, Share share) {
  std::string host = HostPath(path);
  bool writable = mode != OpenMode::kRead;
  ScopedFd fd;
  if (mode == OpenMode::kOutput) {
    fd = OpenOutput(host, path, share, &writable);
  } else {
    fd.reset(OpenHost(host, OpenFlags(mode)));
    if (!fd.valid()) ThrowPosixError("open", path, errno);
  }

  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowPosixError("open", path, errno);
  if (S_ISDIR(st.st_mode)) ThrowPosixError("open", path, EISDIR);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
      (mode == OpenMode::kOutput && !S_ISREG(st.st_mode))) {
    throw Error("open: " + path + ": not a regular file");
  }
  MakeBlocking(fd.get(), path);

  if (share == Share::kExclusive) {
    if (RetryOnInterrupt([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
      if (errno == EWOULDBLOCK) throw Error("open: " + path + ": file is in use");
      ThrowPosixError("open", path, errno);
    }
  }
  if (mode == OpenMode::kCreate && st.st_size != 0) {
    if (ChangeDiskRetrying(DiskChange::kTruncate, path, [&] { return ::ftruncate(fd.get(), 0); }) !=
        0) {
      ThrowPosixError("open", path, errno);
    }
  }
  return std::unique_ptr<File>(new File(path, fd.release(), IdentityFromStat(st), share, writable));
}

std::unique_ptr<File> File::Adopt(std::string path, intptr_t handle) {
  ScopedFd fd(static_cast<int>(handle));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowPosixError("open", path, errno);
  return std::unique_ptr<File>(
      new File(std::move(path), fd.release(), IdentityFromStat(st), Share::kExclusive, true));
}

File::~File() {
  UnregisterOpenFile(*this);
  // Closing also releases the lock; an error here has no one left to report to.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void File::MakeWritable() {
  int fd = static_cast<int>(handle_);
  struct stat st;
  if (::fstat(fd, &st) != 0) ThrowPosixError("chmod", path_, errno);
  if ((st.st_mode & S_IWUSR) == 0 && ChangeDisk(DiskChange::kAttributes, path_, [&] {
                                       return ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
                                     }) != 0) {
    ThrowPosixError("chmod", path_, errno);
  }
  if (writable_) return;
  // flock belongs to the open description: a second one would be refused.
  if (share_ == Share::kExclusive) throw Error("open: " + path_ + ": file is read-only");
  const std::string host = HostPath(path_);
  ScopedFd writer(OpenHost(host, O_RDWR | O_NOFOLLOW));
  if (!writer.valid()) ThrowOutputOpenError(host, path_, errno);
  struct stat reopened;
  if (::fstat(writer.get(), &reopened) != 0) ThrowPosixError("open", path_, errno);
  if (IdentityFromStat(reopened) != identity_) {
    throw Error("open: " + path_ + ": the file changed while it was being opened");
  }
  MakeBlocking(writer.get(), path_);
  ::close(fd);
  handle_ = writer.release();
  writable_ = true;
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t n) const {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t got = RetryOnInterrupt([&] {
      return ::pread(static_cast<int>(handle_), out + done, n - done,
                     static_cast<off_t>(position + done));
    });
    if (got < 0) ThrowPosixError("read", path_, errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void File::Write(const void* buffer, size_t n) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t put = ChangeDiskRetrying(DiskChange::kWrite, path_, [&] {
      return ::pwrite(static_cast<int>(handle_), in + done, n - done,
                      static_cast<off_t>(position_ + done));
    });
    if (put < 0) ThrowPosixError("write", path_, errno);
    if (put == 0) ThrowPosixError("write", path_, EIO);
    done += static_cast<size_t>(put);
  }
  position_ += done;
}

uint64_t File::Size() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) ThrowPosixError("stat", path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

void File::SetSize(uint64_t size) {
  if (ChangeDiskRetrying(DiskChange::kTruncate, path_, [&] {
        return ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size));
      }) != 0) {
    ThrowPosixError("truncate", path_, errno);
  }
}

void File::Reserve(uint64_t size) {
  uint64_t old_size = Size();
  if (size <= old_size) return;
  int fd = static_cast<int>(handle_);
  // posix_fallocate returns its error instead of setting errno; a write point
  // that fails the call sets errno instead.
  int error = 0;
  if (ChangeDisk(DiskChange::kTruncate, path_,
                 [&] {
                   error = ::posix_fallocate(fd, static_cast<off_t>(old_size),
                                             static_cast<off_t>(size - old_size));
                   return error == 0 ? 0 : -1;
                 }) != 0 &&
      error == 0) {
    error = errno;
  }
  if (error == 0) return;
  if (error == EOPNOTSUPP || error == EINVAL) {
    // A file system without allocation: growing the file is the best there is.
    SetSize(size);
    return;
  }
  // Undo a partial allocation; the error that matters is the first one.
  (void)ChangeDiskRetrying(DiskChange::kTruncate, path_,
                           [&] { return ::ftruncate(fd, static_cast<off_t>(old_size)); });
  ThrowPosixError("allocate", path_, error);
}

void File::Sync() {
  if (ChangeDiskRetrying(DiskChange::kFlush, path_,
                         [&] { return ::fsync(static_cast<int>(handle_)); }) != 0) {
    ThrowPosixError("sync", path_, errno);
  }
}

void File::StartWriteback(uint64_t offset, uint64_t size) const noexcept {
#if defined(__linux__)
  (void)ChangeDisk(DiskChange::kFlush, path_, [&] {
    return ::sync_file_range(static_cast<int>(handle_), static_cast<off_t>(offset),
                             static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  });
#else
  (void)offset;
  (void)size;
#endif
}

void File::SyncData() {
  if (ChangeDiskRetrying(DiskChange::kFlush, path_,
                         [&] { return ::fdatasync(static_cast<int>(handle_)); }) != 0) {
    ThrowPosixError("sync", path_, errno);
  }
}

}  // namespace vestrak::platform
