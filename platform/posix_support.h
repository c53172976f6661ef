// Helpers shared by the POSIX implementation files of the platform layer: the
// error builder, descriptor ownership, EINTR retry and the translation of user
// paths to host paths. Included only by *_posix.cc files.
#ifndef VESTRAK_PLATFORM_POSIX_SUPPORT_H_
#define VESTRAK_PLATFORM_POSIX_SUPPORT_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/write_points.h"

namespace vestrak::platform {

// "<what>: <path>: <strerror(error_number)>".
inline std::string PosixErrorText(std::string_view what, const std::string& path,
                                  int error_number) {
  std::string message(what);
  message += ": ";
  message += path;
  message += ": ";
  message += std::strerror(error_number);
  return message;
}

[[noreturn]] inline void ThrowPosixError(std::string_view what, const std::string& path,
                                         int error_number) {
  throw Error(PosixErrorText(what, path, error_number));
}

// Runs call until it does not fail with EINTR.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Makes call, a system call that changes the disk as kind says (path names it
// in the fault build's reports), through the write points: a call that
// BeforeDiskChange fails is not made and returns -1 with errno set, as a
// failure of the system's own would.
template <typename Call>
auto ChangeDisk(DiskChange kind, std::string_view path, Call call) {
  if (const int error = BeforeDiskChange(kind, path); error != 0) {
    errno = error;
    return static_cast<decltype(call())>(-1);
  }
  auto result = call();
  AfterDiskChange();
  return result;
}

// ChangeDisk of a call that is repeated while it fails with EINTR.
template <typename Call>
auto ChangeDiskRetrying(DiskChange kind, std::string_view path, Call call) {
  return ChangeDisk(kind, path, [&] { return RetryOnInterrupt(call); });
}

// Owns a descriptor; closes it on destruction.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ScopedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    // A close error cannot be acted on here; writers that care call fsync first.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The path to hand to the system for a user path: the path itself when it has
// no "\" or drive letter and exists as written, else FullPath(path) (which maps
// separators and drive letters and resolves letter case).
std::string HostPath(const std::string& path);

// Takes an exclusive non-blocking flock on a fresh descriptor of the file name
// (relative to directory_fd; AT_FDCWD for a plain path), without following a
// link. A lock held through any other open description of the file, in this
// process or another, makes *held_open true: that is how a file held open
// without sharing shows on POSIX. The returned descriptor keeps the probe's
// lock, so a deletion or replacement can finish before another run opens the
// file; it is invalid when the file cannot be opened (missing, unreadable).
ScopedFd ProbeFileLock(int directory_fd, const char* name, bool* held_open);

// An entry of the host directory whose name equals name ignoring ASCII letter
// case (the first in byte order when there are several, so the choice is
// stable). Listings are cached per directory while its modification time shows
// no change, so a search through a large folder is paid once.
bool FindCaseVariant(const std::string& directory, const std::string& name, std::string* found);

// The file that a link host_target names (so replacing it keeps the link a
// link), or host_target itself when it is no link.
std::string FollowLink(const std::string& host_target);

// Makes a finished rename in directory ("" for the working directory) durable.
void SyncDirectory(const std::string& directory);

// $WINEPREFIX, or ~/.wine; without a trailing separator.
std::string WinePrefix();

// When ReplaceAtomically flushes the new file to the disk before renaming it.
enum class Flush {
  kAlways,
  // Only when an existing file is replaced: a new file lost in a crash loses
  // nothing the user had (the tree copy, which makes thousands of them).
  kWhenReplacing,
};

// Replaces host_target (a host path; a link is followed to the file it names)
// by a new file: a temporary file is created next to it (O_EXCL, no link
// followed), filled by fill(fd, temp_path), given the permission bits and,
// where the system allows, the owner of *like (when like is set), flushed as
// flush says and renamed over the target. Any failure removes the temporary
// file, leaves the target as it was and raises naming path (the caller's name
// for the target). A target held open exclusively is refused ("file is in use").
void ReplaceAtomically(const std::string& host_target, const std::string& path,
                       const struct stat* like, Flush flush,
                       const std::function<void(int fd, const std::string& temp)>& fill);

// Copies the whole of source (read from its start) to destination at its
// current offset; raises naming the two paths.
void CopyDescriptor(int source, const std::string& source_path, int destination,
                    const std::string& destination_path);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_POSIX_SUPPORT_H_
