// The shell's silent copy and delete of files and folder trees, on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

// The size check keeps a lone "/" intact; "a//" becomes "a".
std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Directories on the path being copied, to stop at a link that loops back.
using DirectoryChain = std::set<std::pair<dev_t, ino_t>>;

// Returns false instead of throwing. It fails when the source cannot be opened, when the target is
// a directory, or when the target is the source itself (same device and inode, also through a
// link). The data and times go to a temporary file that ReplaceAtomically puts in place of the
// target.
bool CopyOneFile(const std::string& source, const struct stat& source_st,
                 const std::string& target) {
  ScopedFd in(RetryOnInterrupt([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!in.valid()) return false;
  struct stat target_st;
  if (::stat(target.c_str(), &target_st) == 0) {
    if (S_ISDIR(target_st.st_mode)) return false;
    if (target_st.st_dev == source_st.st_dev && target_st.st_ino == source_st.st_ino) return false;
  }
  // The copy takes the source's permission bits but belongs to whoever copies.
  struct stat like = source_st;
  like.st_uid = ::geteuid();
  like.st_gid = ::getegid();
  try {
    ReplaceAtomically(
        target, target, &like, Flush::kWhenReplacing, [&](int fd, const std::string& temp) {
          CopyDescriptor(in.get(), source, fd, temp);
          // Like the shell, the copy keeps the time of last writing.
          timespec times[2] = {source_st.st_atim, source_st.st_mtim};
          // times[0] is the access time and times[1] the modification time, as futimens expects.
          ChangeDisk(DiskChange::kAttributes, temp, [&] { return ::futimens(fd, times); });
        });
  } catch (const Error&) {
    // An Error from the helpers becomes false, so the caller decides whether to go on.
    return false;
  }
  return true;
}

bool CopyItem(const std::string& source, const std::string& target, DirectoryChain* chain);

// Returns false when this directory is already on the chain, i.e. a link loops back to an
// ancestor. An existing target directory is merged into, and a non-directory target stops the
// copy. A new folder gets the source's mode plus S_IRWXU, so the copier can still write its
// children when the source folder is read-only.
bool CopyDirectory(const std::string& source, const struct stat& source_st,
                   const std::string& target, DirectoryChain* chain) {
  auto key = std::make_pair(source_st.st_dev, source_st.st_ino);
  if (!chain->insert(key).second) return false;
  struct stat target_st;
  if (::stat(target.c_str(), &target_st) == 0) {
    if (!S_ISDIR(target_st.st_mode)) return false;
  } else if (ChangeDisk(DiskChange::kMakeFolder, target, [&] {
               return ::mkdir(target.c_str(), (source_st.st_mode & 07777) | S_IRWXU);
             }) != 0) {
    return false;
  }
  bool ok = true;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.c_str()), ::closedir);
    if (!dir) ok = false;
    // The first entry that fails to copy ends the loop, and the remaining entries are not copied.
    while (ok) {
      // errno is cleared because readdir returns null both at the end and on error; only a set
      // errno means a read failure.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) ok = false;
        break;
      }
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      ok = CopyItem(source + "/" + entry->d_name, target + "/" + entry->d_name, chain);
    }
  }
  // Removed on every path, so only ancestors count as a loop and a directory reached twice through
  // separate branches is still copied twice.
  chain->erase(key);
  return ok;
}

bool CopyItem(const std::string& source, const std::string& target, DirectoryChain* chain) {
  struct stat st;
  // stat follows links, so a link is copied as what it points to.
  if (::stat(source.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return CopyDirectory(source, st, target, chain);
  // Sockets, FIFOs and device files are not copied and give false.
  if (!S_ISREG(st.st_mode)) return false;
  return CopyOneFile(source, st, target);
}

// True when inner is outer or lies inside it (textually, on full paths).
bool IsWithin(const std::string& inner, const std::string& outer) {
  // Otherwise the prefix must end at a separator, so "/a/bc" is not within "/a/b".
  if (outer == "/") return true;
  return inner.compare(0, outer.size(), outer) == 0 &&
         (inner.size() == outer.size() || inner[outer.size()] == '/');
}

bool CopyInto(const std::string& source, const std::string& target) {
  if (IsWithin(target, source)) return false;  // a tree copied into itself never ends
  DirectoryChain chain;
  return CopyItem(source, target, &chain);
}

// Deletes name inside the directory parent_fd without following links. A file
// that is read-only is deleted too (the shell does so when asked not to
// confirm); a file held open exclusively stops the deletion, as on Windows.
bool DeleteAt(int parent_fd, const char* name) {
  struct stat st;
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    bool held_open = false;
    ScopedFd probe;
    // Only regular files are probed. The probe descriptor stays open until after the unlink below.
    if (S_ISREG(st.st_mode)) probe = ProbeFileLock(parent_fd, name, &held_open);
    return !held_open && ChangeDisk(DiskChange::kRemove, name,
                                    [&] { return ::unlinkat(parent_fd, name, 0); }) == 0;
  }
  int fd = RetryOnInterrupt(
      [&] { return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return false;
  // On success the DIR owns fd. On failure fd is still open and must be closed by hand.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      // A read error or a child that cannot be deleted stops at once, leaving what was already
      // removed gone.
      if (errno != 0) return false;
      break;
    }
    std::string_view child(entry->d_name);
    if (child == "." || child == "..") continue;
    if (!DeleteAt(::dirfd(dir.get()), entry->d_name)) return false;
  }
  // The directory is closed before it is removed.
  dir.reset();
  return ChangeDisk(DiskChange::kRemoveFolder, name,
                    [&] { return ::unlinkat(parent_fd, name, AT_REMOVEDIR); }) == 0;
}

bool DeletePath(const std::string& full) {
  std::string path = StripTrailingSeparators(full);
  if (path == "/") return false;  // never the whole file system
  std::string directory = DirectoryPart(path);
  std::string name = FileNamePart(path);
  // Children are removed relative to this descriptor, so names are not resolved again through the
  // full path.
  ScopedFd parent(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return false;
  return DeleteAt(parent.get(), name.c_str());
}

}  // namespace

// Works on full paths and returns false for empty arguments, failures and any Error thrown on the
// way.
bool CopyTree(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  try {
    std::string full_source = StripTrailingSeparators(FullPath(source));
    std::string full_destination = FullPath(destination);
    // "dir\" names a folder to copy into, made when missing.
    bool named_directory = full_destination.back() == '/';
    full_destination = StripTrailingSeparators(full_destination);
    bool into_directory = DirectoryExists(full_destination);
    if (named_directory && !into_directory) {
      if (PathExists(full_destination)) return false;
      CreateDirectories(full_destination);
      into_directory = true;
    }
    // Wildcards are honoured only in the last component. Each match is copied under its own name
    // into the destination, and a failed match does not stop the others.
    if (HasWildcards(FileNamePart(full_source))) {
      std::vector<std::string> matches = FindFiles(full_source, /*include_directories=*/true);
      if (matches.empty()) return false;
      // With a wildcard the destination must be a folder: an existing file there fails, and a
      // missing one is created.
      if (!into_directory) {
        if (PathExists(full_destination)) return false;
        CreateDirectories(full_destination);
      }
      std::string directory = DirectoryPart(full_source);
      bool ok = true;
      for (const std::string& name : matches) {
        if (!CopyInto(directory + name, full_destination + "/" + name)) ok = false;
      }
      return ok;
    }
    if (!PathExists(full_source)) return false;
    // Copying "/x/a" to an existing folder "/y" targets "/y/a"; to a path "/y/b" that is not a
    // folder it targets "/y/b".
    std::string target =
        into_directory ? full_destination + "/" + FileNamePart(full_source) : full_destination;
    // The shell makes missing folders on the way without asking.
    std::string parent = DirectoryPart(target);
    if (!DirectoryExists(parent)) CreateDirectories(parent);
    return CopyInto(full_source, target);
  } catch (const Error&) {
    return false;
  }
}

// Returns false on empty input, failure or any Error.
bool DeleteTree(const std::string& path) {
  if (path.empty()) return false;
  try {
    std::string full = StripTrailingSeparators(FullPath(path));
    if (HasWildcards(FileNamePart(full))) {
      std::vector<std::string> matches = FindFiles(full, /*include_directories=*/true);
      if (matches.empty()) return false;
      std::string directory = DirectoryPart(full);
      for (const std::string& name : matches) {
        // Matches are deleted in order and the first failure stops the rest, unlike CopyTree;
        // matches already deleted stay deleted.
        if (!DeletePath(directory + name)) return false;
      }
      return true;
    }
    return DeletePath(full);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace vestrak::platform
