// CopyTree and DeleteTree of file_system.h through the shell's file operation,
// with every dialog, confirmation and error box switched off.
#include "base/error.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/support_win32.h"
// After windows.h, which support_win32.h brings.
#include <shellapi.h>

namespace vestrak::platform {

namespace {

constexpr FILEOP_FLAGS kQuiet =
    FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// The shell takes lists of full paths, each ended by a NUL and the list by one
// more. A trailing separator is dropped from a source: the shell refuses
// "C:\dir\" where it accepts "C:\dir".
std::string PathList(std::string full, bool drop_trailing_separator) {
  if (drop_trailing_separator) {
    size_t root = RootLength(full);
    while (full.size() > root && IsSeparator(full.back())) full.pop_back();
  }
  full.push_back('\0');
  full.push_back('\0');
  return full;
}

bool RunShellOperation(UINT function, const std::string& from, const std::string* to) {
  std::string to_list;
  if (to != nullptr) to_list = PathList(*to, false);
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = function;
  operation.pFrom = from.c_str();
  operation.pTo = to != nullptr ? to_list.c_str() : nullptr;
  // Without FOF_ALLOWUNDO a deletion is final: nothing goes to the recycle bin.
  operation.fFlags = kQuiet;
  // One point for the whole operation: the shell makes its changes itself.
  const DiskChange kind = function == FO_DELETE ? DiskChange::kRemoveFolder : DiskChange::kWrite;
  return ChangeDisk(kind, from.c_str(), 1, [&] { return ::SHFileOperationA(&operation); }) == 0 &&
         !operation.fAnyOperationsAborted;
}

// True when path is folder itself or lies inside it (letter case ignored). Such
// a copy would feed on its own output; Windows refuses it, and so does this layer
// whatever shell it runs on.
bool IsSameOrBelow(std::string_view path, std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  if (path.size() < folder.size() ||
      !EqualsIgnoringAsciiCase(path.substr(0, folder.size()), folder)) {
    return false;
  }
  return path.size() == folder.size() || IsSeparator(path[folder.size()]);
}

}  // namespace

bool CopyTree(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  std::string full_source = FullPath(source);
  std::string full_destination = FullPath(destination);
  // "dir\" names a folder to copy into, and wildcard matches always go into one.
  // The shell makes missing folders on the way to a target name, but would take
  // such a folder, when missing, for the name of a file.
  bool wildcards = HasWildcards(FileNamePart(full_source));
  if (IsSameOrBelow(full_destination, full_source)) return false;
  if (wildcards ? FindFiles(full_source, true).empty() : !PathExists(full_source)) return false;
  bool into_folder = wildcards || IsSeparator(full_destination.back());
  if (into_folder && !DirectoryExists(full_destination)) {
    if (PathExists(full_destination)) return false;
    try {
      CreateDirectories(full_destination);
    } catch (const Error&) {
      return false;  // the copy fails as the shell's would; no reason is asked for
    }
  }
  return RunShellOperation(FO_COPY, PathList(full_source, true), &full_destination);
}

bool DeleteTree(const std::string& path) {
  if (path.empty()) return false;
  std::string full = FullPath(path);
  // A drive or share root is never deleted: the shell would empty the whole drive
  // before failing on the root itself.
  size_t root = RootLength(full);
  if (full.find_first_not_of("\\/", root) == std::string::npos) return false;
  return RunShellOperation(FO_DELETE, PathList(std::move(full), true), nullptr);
}

}  // namespace vestrak::platform
