// Atomic replacement of files on POSIX: ReplaceFile and the temporary-file
// helper it shares with the tree copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

constexpr size_t kCopyBufferSize = 1 << 20;
// Room left in a 255-byte file name for the temporary suffix ".~vt" + 8 digits.
constexpr size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

// Distinct enough per call and per process; the O_EXCL create settles clashes.
uint32_t TempNameNumber() {
  static uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
               (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  return static_cast<uint32_t>(x);
}

// Removes the temporary file unless the rename took it over.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    // Unwinding already carries the real failure; a leftover temp is all that is lost.
    if (armed_) ChangeDisk(DiskChange::kRemove, path_, [&] { return ::unlink(path_.c_str()); });
  }
  void Disarm() { armed_ = false; }

 private:
  std::string path_;
  bool armed_ = true;
};

void WriteAll(int fd, const void* data, size_t size, const std::string& path) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t put =
        ChangeDiskRetrying(DiskChange::kWrite, path, [&] { return ::write(fd, bytes, size); });
    if (put < 0) ThrowPosixError("write", path, errno);
    if (put == 0) ThrowPosixError("write", path, EIO);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

}  // namespace

void SyncDirectory(const std::string& directory) {
  ScopedFd fd(
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems refuse fsync on a directory; the rename itself has
  // succeeded then, so that is not an error.
  if (fd.valid()) ChangeDisk(DiskChange::kFlush, directory, [&] { return ::fsync(fd.get()); });
}

std::string FollowLink(const std::string& host_target) {
  struct stat st;
  if (::lstat(host_target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host_target;
  std::unique_ptr<char, void (*)(void*)> real(::realpath(host_target.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : host_target;
}

void CopyDescriptor(int source, const std::string& source_path, int destination,
                    const std::string& destination_path) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBufferSize]);
  off_t offset = 0;
  for (;;) {
    ssize_t got =
        RetryOnInterrupt([&] { return ::pread(source, buffer.get(), kCopyBufferSize, offset); });
    if (got < 0) ThrowPosixError("read", source_path, errno);
    if (got == 0) return;
    WriteAll(destination, buffer.get(), static_cast<size_t>(got), destination_path);
    offset += got;
  }
}

void ReplaceAtomically(const std::string& host_target, const std::string& path,
                       const struct stat* like, Flush flush,
                       const std::function<void(int fd, const std::string& temp)>& fill) {
  std::string target = FollowLink(host_target);
  struct stat st;
  bool replacing = ::stat(target.c_str(), &st) == 0;
  if (replacing && S_ISDIR(st.st_mode)) ThrowPosixError("write", path, EISDIR);
  bool sync = flush == Flush::kAlways || replacing;
  // Replacing a file takes it from whoever holds it open, which Windows refuses.
  bool held_open = false;
  ScopedFd probe = ProbeFileLock(AT_FDCWD, target.c_str(), &held_open);
  if (held_open) throw Error("write: " + path + ": file is in use");
  std::string directory = DirectoryPart(target);
  std::string base = FileNamePart(target).substr(0, kMaxTempBaseLength);

  std::string temp;
  ScopedFd fd;
  for (int attempt = 0; attempt < kTempNameAttempts && !fd.valid(); ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~vt%08x", TempNameNumber());
    temp = directory + base + suffix;
    fd.reset(ChangeDiskRetrying(DiskChange::kCreate, temp, [&] {
      return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd.valid() && errno != EEXIST) ThrowPosixError("create", temp, errno);
  }
  if (!fd.valid()) ThrowPosixError("create", temp, EEXIST);
  TempFileGuard guard(temp);

  fill(fd.get(), temp);
  if (like != nullptr) {
    // A hive or archive of another user (the program run through sudo) stays
    // theirs; an unprivileged run cannot give files away and keeps its own.
    if (like->st_uid != ::geteuid() || like->st_gid != ::getegid()) {
      (void)ChangeDisk(DiskChange::kAttributes, temp,
                       [&] { return ::fchown(fd.get(), like->st_uid, like->st_gid); });
    }
    if (ChangeDisk(DiskChange::kAttributes, temp,
                   [&] { return ::fchmod(fd.get(), like->st_mode & 07777); }) != 0) {
      ThrowPosixError("chmod", temp, errno);
    }
  }
  if (sync &&
      ChangeDiskRetrying(DiskChange::kFlush, temp, [&] { return ::fsync(fd.get()); }) != 0) {
    ThrowPosixError("sync", temp, errno);
  }
  // Network file systems may report a failed write only at close.
  if (::close(fd.release()) != 0) ThrowPosixError("write", temp, errno);
  if (ChangeDisk(DiskChange::kRename, target,
                 [&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
    ThrowPosixError("rename", path, errno);
  }
  guard.Disarm();
  if (sync) SyncDirectory(directory);
}

void ReplaceFile(const std::string& source, const std::string& target) {
  std::string host_source = HostPath(source);
  std::string host_target = FollowLink(HostPath(target));
  struct stat source_st;
  if (::stat(host_source.c_str(), &source_st) != 0) ThrowPosixError("replace", source, errno);
  if (!S_ISREG(source_st.st_mode)) ThrowPosixError("replace", source, EISDIR);
  struct stat target_st;
  if (::stat(host_target.c_str(), &target_st) == 0) {
    if (S_ISDIR(target_st.st_mode)) ThrowPosixError("replace", target, EISDIR);
    if ((target_st.st_mode & S_IWUSR) == 0) {
      throw Error("replace: " + target + ": file is read-only");
    }
    if (target_st.st_dev == source_st.st_dev && target_st.st_ino == source_st.st_ino) {
      throw Error("replace: " + target + ": source and target are the same file");
    }
  }
  bool held_open = false;
  ScopedFd probe = ProbeFileLock(AT_FDCWD, host_target.c_str(), &held_open);
  if (held_open) throw Error("replace: " + target + ": file is in use");

  // The new content must be on disk before the name points at it.
  {
    ScopedFd fd(
        RetryOnInterrupt([&] { return ::open(host_source.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) ThrowPosixError("replace", source, errno);
    if (ChangeDiskRetrying(DiskChange::kFlush, host_source, [&] { return ::fsync(fd.get()); }) !=
        0) {
      ThrowPosixError("sync", source, errno);
    }
  }
  if (ChangeDisk(DiskChange::kRename, host_target,
                 [&] { return ::rename(host_source.c_str(), host_target.c_str()); }) == 0) {
    SyncDirectory(DirectoryPart(host_target));
    return;
  }
  if (errno != EXDEV) ThrowPosixError("replace", target, errno);
  probe.reset();  // the copy below takes its own probe

  ScopedFd in(RetryOnInterrupt([&] { return ::open(host_source.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!in.valid()) ThrowPosixError("replace", source, errno);
  ReplaceAtomically(
      host_target, target, &source_st, Flush::kAlways,
      [&](int fd, const std::string& temp) { CopyDescriptor(in.get(), source, fd, temp); });
  // The target holds the new content now; a source that refuses to go is
  // only a leftover and does not undo the replacement.
  ChangeDisk(DiskChange::kRemove, host_source, [&] { return ::unlink(host_source.c_str()); });
}

}  // namespace vestrak::platform
