// Win32 paths, existence, directories, deletion, the read-only attribute, search
// and text files. The system already behaves the way file_system.h describes;
// what is done here keeps the results equal to the POSIX side (sorted search,
// the same pattern rules, the same messages for files in use or read-only).
#include <algorithm>
#include <memory>

#include "base/error.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

const char kSeparator = '\\';

namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD Attributes(const std::string& path) {
  if (path.empty()) return kNoAttributes;
  return ::GetFileAttributesA(path.c_str());
}

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME;
}

BOOL SetAttributes(const std::string& path, DWORD attributes) {
  return ChangeDisk(DiskChange::kAttributes, path, FALSE,
                    [&] { return ::SetFileAttributesA(path.c_str(), attributes); });
}

// Why a file cannot be deleted, in the words the POSIX side uses, or "" after
// deleting it.
std::string DeleteFileReason(const std::string& path) {
  if (ChangeDisk(DiskChange::kRemove, path, FALSE, [&] { return ::DeleteFileA(path.c_str()); })) {
    return "";
  }
  DWORD error = ::GetLastError();
  if (IsSharingError(error)) return "file is in use";
  if (error == ERROR_ACCESS_DENIED) {
    DWORD attributes = Attributes(path);
    if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return "file is read-only";
    }
  }
  return WindowsErrorMessage(error);
}

// Owns a search handle (FindClose, not CloseHandle).
struct FindCloser {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using ScopedFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

ScopedFind FindFirst(const std::string& pattern, WIN32_FIND_DATAA* data) {
  // The basic information level skips the short 8.3 names, which the tool never
  // uses; systems older than Windows 7 refuse it and get the standard level.
  HANDLE handle = ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    handle = ::FindFirstFileExA(pattern.c_str(), FindExInfoStandard, data, FindExSearchNameMatch,
                                nullptr, 0);
  }
  return ScopedFind(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace

std::string FullPath(std::string_view path) {
  if (path.empty()) return "";
  std::string input(path);
  std::string full(MAX_PATH, '\0');
  for (;;) {
    DWORD length =
        ::GetFullPathNameA(input.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) ThrowWindowsError("path", input, ::GetLastError());
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size needed, terminator included
  }
}

std::string CurrentDirectory() {
  std::string directory(MAX_PATH, '\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0) ThrowWindowsError("getcwd", ".", ::GetLastError());
    if (length < directory.size()) {
      directory.resize(length);
      break;
    }
    directory.resize(length);
  }
  if (directory.empty() || !IsSeparator(directory.back())) directory += kSeparator;
  return directory;
}

bool FileExists(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) { return Attributes(path) != kNoAttributes; }

// GetFileAttributesA answers for a link itself, so this is PathExists.
bool NameExists(const std::string& path) { return PathExists(path); }

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    ThrowWindowsError("stat", path, ::GetLastError());
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Error("stat: " + path + ": is a directory");
  }
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void CreateDirectories(const std::string& path) {
  if (path.empty()) ThrowWindowsError("mkdir", path, ERROR_PATH_NOT_FOUND);
  std::string full = FullPath(path);
  size_t root = RootLength(full);
  while (full.size() > root && IsSeparator(full.back())) full.pop_back();
  size_t next = root;
  while (next < full.size()) {
    size_t separator = full.find_first_of("\\/", next);
    if (separator == std::string::npos) separator = full.size();
    std::string prefix = full.substr(0, separator);
    next = separator + 1;
    if (DirectoryExists(prefix)) continue;
    if (!ChangeDisk(DiskChange::kMakeFolder, prefix, FALSE,
                    [&] { return ::CreateDirectoryA(prefix.c_str(), nullptr); })) {
      DWORD error = ::GetLastError();
      // Another process may have made it in between; anything else is final.
      if (DirectoryExists(prefix)) continue;
      if (error == ERROR_ALREADY_EXISTS) error = ERROR_DIRECTORY;
      ThrowWindowsError("mkdir", path, error);
    }
  }
  if (!DirectoryExists(full)) ThrowWindowsError("mkdir", path, ERROR_PATH_NOT_FOUND);
}

bool TryDeleteFile(const std::string& path) { return DeleteFileReason(path).empty(); }

void DeleteFileOrThrow(const std::string& path) {
  std::string reason = DeleteFileReason(path);
  if (!reason.empty()) throw Error("delete: " + path + ": " + reason);
}

bool IsReadOnly(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void ClearReadOnly(const std::string& path) {
  DWORD attributes = Attributes(path);
  if (attributes == kNoAttributes) {
    DWORD error = ::GetLastError();
    if (path.empty() || IsMissingError(error)) return;
    ThrowWindowsError("attributes", path, error);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  if (!SetAttributes(path, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    ThrowWindowsError("attributes", path, ::GetLastError());
  }
}

void SetReadOnly(const std::string& path) {
  DWORD attributes = Attributes(path);
  if (attributes == kNoAttributes) ThrowWindowsError("attributes", path, ::GetLastError());
  // FILE_ATTRIBUTE_NORMAL is valid only alone; it must not survive the change.
  attributes = (attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | FILE_ATTRIBUTE_READONLY;
  if (!SetAttributes(path, attributes)) {
    ThrowWindowsError("attributes", path, ::GetLastError());
  }
}

std::vector<std::string> FindFiles(const std::string& mask, bool include_directories) {
  std::vector<std::string> names;
  std::string pattern = FileNamePart(mask);
  if (pattern.empty()) return names;
  // Every entry is listed and the pattern applied here: the system's own
  // matching also matches short 8.3 names and has DOS quirks ("*.big" finding
  // "x.bigger"), which would make results differ from the POSIX side.
  WIN32_FIND_DATAA data;
  bool plain = pattern.find_first_of("*?") == std::string::npos;
  // A plain name is looked up directly instead of reading the whole folder;
  // the check below still drops a hit through a short 8.3 name.
  ScopedFind find = FindFirst(plain ? mask : DirectoryPart(mask) + "*", &data);
  if (!find) return names;
  do {
    std::string_view name(data.cFileName);
    if (name == "." || name == "..") continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !include_directories) continue;
    if (!MatchesSearchPattern(name, pattern)) continue;
    names.emplace_back(name);
  } while (::FindNextFileA(find.get(), &data));
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SearchOrderLess(a, b); });
  return names;
}

void MakeNamesDurable(const std::string&) {}

}  // namespace vestrak::platform
