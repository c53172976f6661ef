// POSIX paths, existence, deletion, read-only attribute, search and text files,
// with the Windows behaviour described in file_system.h.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

const char kSeparator = '/';

namespace {

// Only the first two characters are checked, so "C:", "c:x" and "C:\x" all count; the rest is
// taken below the drive root.
bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Starts at 256 bytes and doubles on ERANGE until getcwd fits; any other error raises. The resize
// trims the unused zero bytes after the terminator.
std::string WorkingDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.data()));
      return buffer;
    }
    if (errno != ERANGE) ThrowPosixError("getcwd", ".", errno);
    buffer.resize(buffer.size() * 2);
  }
}

// Appends the components of a '/'-separated path, resolving "." and ".."
// textually; ".." never climbs below floor components.
void AppendComponents(std::string_view path, size_t floor, std::vector<std::string>* parts) {
  // A trailing '/' or "//" gives empty parts, which are skipped. With floor 4 and parts [h, .wine,
  // dosdevices, c:], "/Games/../../x" pops Games, ignores the second "..", then appends x.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (parts->size() > floor) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->emplace_back(part);
    }
    start = end + 1;
  }
}

// Joins components below "/" taking, while the walk still finds existing
// entries, the case variant that exists where the written one does not.
std::string JoinResolvingCase(const std::vector<std::string>& parts) {
  std::string out;
  // lstat checks each prefix without following links. Only ENOENT asks for a case variant; once a
  // component exists in no letter case, or lstat fails otherwise, resolving stops and later
  // components are appended as written without lookups.
  bool resolving = true;
  for (const std::string& part : parts) {
    std::string candidate = out + "/" + part;
    if (resolving) {
      struct stat st;
      if (::lstat(candidate.c_str(), &st) == 0) {
        out = std::move(candidate);
        continue;
      }
      std::string variant;
      if (errno == ENOENT && FindCaseVariant(out.empty() ? "/" : out, part, &variant)) {
        out += "/" + variant;
        continue;
      }
      resolving = false;
    }
    out = std::move(candidate);
  }
  return out.empty() ? "/" : out;
}

// stat follows links, so a dangling link counts as missing for FileExists, DirectoryExists,
// PathExists and IsReadOnly; NameExists uses lstat and sees it.
struct stat* StatOrNull(const std::string& path, struct stat* st) {
  return ::stat(HostPath(path).c_str(), st) == 0 ? st : nullptr;
}

int Unlink(const std::string& host) {
  return ChangeDisk(DiskChange::kRemove, host, [&] { return ::unlink(host.c_str()); });
}

// Why a file cannot be deleted the Windows way, or "" after deleting it.
std::string DeleteFileReason(const std::string& path) {
  // A read-only file is reported before any lock is probed. The probe's descriptor, with any lock
  // it took, stays open through the unlink until the function returns.
  std::string host = HostPath(path);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // A link is removed itself, like a Windows link; its target is not looked at.
  if (!S_ISLNK(st.st_mode)) {
    if ((st.st_mode & S_IWUSR) == 0) return "file is read-only";
    bool held_open = false;
    ScopedFd probe = ProbeFileLock(AT_FDCWD, host.c_str(), &held_open);
    if (held_open) return "file is in use";
    if (Unlink(host) != 0) return std::strerror(errno);
    return "";
  }
  if (Unlink(host) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

// held_open is set only on EWOULDBLOCK; a failed open or another flock error leaves it false and
// the delete goes on. The returned descriptor keeps the lock when one was taken. O_NONBLOCK keeps
// a FIFO from blocking the open.
ScopedFd ProbeFileLock(int directory_fd, const char* name, bool* held_open) {
  *held_open = false;
  ScopedFd probe(RetryOnInterrupt([&] {
    return ::openat(directory_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }));
  if (!probe.valid()) return probe;
  if (RetryOnInterrupt([&] { return ::flock(probe.get(), LOCK_EX | LOCK_NB); }) != 0) {
    *held_open = errno == EWOULDBLOCK;
  }
  return probe;
}

// Takes WINEPREFIX when set and non-empty, else HOME, else the password entry's home, adding
// "/.wine"; with no home at all the result is "/.wine". Trailing slashes go but a lone "/" stays,
// so "/p//" becomes "/p".
std::string WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  std::string result;
  if (prefix != nullptr && *prefix != '\0') {
    result = prefix;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : "";
    }
    result = std::string(home) + "/.wine";
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// With prefix "/h/.wine", "C:\Games\..\x\" gives parts h, .wine, dosdevices, c: (floor 4), then x,
// joining to "/h/.wine/dosdevices/c:/x/" once the trailing separator is restored.
std::string FullPath(std::string_view path) {
  if (path.empty()) return "";
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  bool trailing = text.back() == '/';

  std::vector<std::string> parts;
  size_t floor = 0;
  std::string_view rest = text;
  if (IsDrivePath(text)) {
    std::string prefix = WinePrefix();
    // A relative WINEPREFIX goes below the working directory; its floor is the working directory's
    // part count, so a ".." in the prefix cannot pop those parts.
    if (prefix.empty() || prefix[0] != '/') AppendComponents(WorkingDirectory(), 0, &parts);
    AppendComponents(prefix, parts.size(), &parts);
    parts.emplace_back("dosdevices");
    // The letter is lower-cased, so "C:" and "c:" reach the same dosdevices entry.
    parts.push_back(std::string(1, ToLowerAscii(text[0])) + ":");
    floor = parts.size();
    rest = std::string_view(text).substr(2);
  } else if (text[0] != '/') {
    AppendComponents(WorkingDirectory(), 0, &parts);
  }
  AppendComponents(rest, floor, &parts);

  std::string result = JoinResolvingCase(parts);
  if (trailing && result.back() != '/') result += '/';
  return result;
}

// A path with no '\' and no drive that exists as written, link or not, is used unchanged even when
// relative; anything else, a missing plain path included, goes through FullPath and gets its
// letter case resolved.
std::string HostPath(const std::string& path) {
  if (path.empty()) return path;
  if (path.find('\\') == std::string::npos && !IsDrivePath(path)) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
  }
  return FullPath(path);
}

std::string CurrentDirectory() {
  std::string directory = WorkingDirectory();
  if (directory.back() != '/') directory += '/';
  return directory;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return StatOrNull(path, &st) != nullptr && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatOrNull(path, &st) != nullptr && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return StatOrNull(path, &st) != nullptr;
}

bool NameExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(HostPath(path).c_str(), &st) == 0;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(HostPath(path).c_str(), &st) != 0) ThrowPosixError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) ThrowPosixError("stat", path, EISDIR);
  return static_cast<uint64_t>(st.st_size);
}

// "/a/b/" is trimmed to "/a/b", then "/a" and "/a/b" are made in turn; on the last pass slash is
// npos, so substr takes the whole path before the loop breaks.
void CreateDirectories(const std::string& path) {
  if (path.empty()) ThrowPosixError("mkdir", path, ENOENT);
  std::string host = FullPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  for (size_t slash = host.find('/', 1);; slash = host.find('/', slash + 1)) {
    std::string prefix = host.substr(0, slash);
    if (ChangeDisk(DiskChange::kMakeFolder, prefix,
                   [&] { return ::mkdir(prefix.c_str(), 0777); }) != 0) {
      int error = errno;
      struct stat st;
      // EEXIST is accepted only when stat, which follows links, finds a directory; a file in the
      // way raises ENOTDIR.
      if (error != EEXIST || ::stat(prefix.c_str(), &st) != 0) {
        ThrowPosixError("mkdir", path, error);
      }
      if (!S_ISDIR(st.st_mode)) ThrowPosixError("mkdir", path, ENOTDIR);
    }
    if (slash == std::string::npos) break;
  }
}

bool TryDeleteFile(const std::string& path) { return DeleteFileReason(path).empty(); }

void DeleteFileOrThrow(const std::string& path) {
  std::string reason = DeleteFileReason(path);
  if (!reason.empty()) throw Error("delete: " + path + ": " + reason);
}

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return StatOrNull(path, &st) != nullptr && (st.st_mode & S_IWUSR) == 0;
}

// A missing path or parent (ENOENT, ENOTDIR) is no error. Only the owner write bit is added; the
// 07777 mask keeps the special bits.
void ClearReadOnly(const std::string& path) {
  std::string host = HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    ThrowPosixError("chmod", path, errno);
  }
  if ((st.st_mode & S_IWUSR) != 0) return;
  if (ChangeDisk(DiskChange::kAttributes, host,
                 [&] { return ::chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR); }) != 0) {
    ThrowPosixError("chmod", path, errno);
  }
}

void SetReadOnly(const std::string& path) {
  std::string host = HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) ThrowPosixError("chmod", path, errno);
  // All three write bits are cleared, though only the owner bit is read back as read-only; setuid,
  // setgid and sticky bits survive.
  mode_t mode = (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  if (ChangeDisk(DiskChange::kAttributes, host, [&] { return ::chmod(host.c_str(), mode); }) != 0) {
    ThrowPosixError("chmod", path, errno);
  }
}

std::vector<std::string> FindFiles(const std::string& mask, bool include_directories) {
  std::string pattern = FileNamePart(mask);
  std::string directory = DirectoryPart(mask);
  std::string host = directory.empty() ? std::string(".") : HostPath(directory);
  std::vector<std::string> names;
  // A mask ending in a separator has an empty pattern and finds nothing; with no directory, "." is
  // searched and the exact name stays relative.
  if (pattern.empty()) return names;
  if (pattern.find_first_of("*?") == std::string::npos && pattern != "." && pattern != "..") {
    // A plain name: when it exists as written it is the one match (as on
    // Windows, where names differ by more than letter case), found without
    // reading the whole folder. Otherwise a variant in other letter case is
    // looked for below.
    struct stat st;
    std::string exact = (directory.empty() ? std::string() : host + "/") + pattern;
    // A miss falls through to the listing, where the pattern match can find a name in other letter
    // case.
    if (::stat(exact.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode) || include_directories) names.push_back(pattern);
      return names;
    }
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host.c_str()), ::closedir);
  if (!dir) return names;
  int dir_fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!MatchesSearchPattern(name, pattern)) continue;
    bool is_directory = entry->d_type == DT_DIR;
    // For an unknown type or a link, fstatat follows the link; a dangling link fails and is left
    // out.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // Links count as what they point to, as Windows sees them through Wine.
      struct stat st;
      if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
      is_directory = S_ISDIR(st.st_mode);
    }
    if (is_directory && !include_directories) continue;
    names.emplace_back(name);
  }
  // readdir returns entries in no fixed order, so the sort gives the name order file_system.h
  // describes.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SearchOrderLess(a, b); });
  return names;
}

// A new name lives in its directory's own data, so the directory given is synced in its turn.
void MakeNamesDurable(const std::string& directory) { SyncDirectory(directory); }

}  // namespace vestrak::platform
