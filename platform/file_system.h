// Everything about paths and the file system that differs between Windows and
// POSIX. The posix implementation gives the Windows behaviour the tool relies on:
// "\" read as a separator, drive letters mapped into the Wine prefix, letter case
// ignored where Windows ignores it, read-only files that cannot be deleted,
// sorted search results, atomic replacement. Failures raise vestrak::Error with
// the path and the system's own text.
//
// Every function that takes a path accepts a user path: on POSIX one that does
// not exist as written is taken through FullPath (so "\", drive letters and
// other letter case work everywhere); messages name the path as given.
#ifndef VESTRAK_PLATFORM_FILE_SYSTEM_H_
#define VESTRAK_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestrak::platform {

// The native separator: '\' on Windows, '/' on POSIX.
extern const char kSeparator;

bool IsSeparator(char c);  // '/' or '\' (both on every platform)

// The platform's expansion of a user path to a full path: relative to the current
// directory; "." and ".." resolved textually (no links followed); separators made
// native; on POSIX a drive path "C:\x" becomes "$WINEPREFIX/dosdevices/c:/x"
// (WINEPREFIX defaults to ~/.wine) and every existing component that differs only
// in letter case is taken as it exists. A trailing separator is kept. "" stays "".
std::string FullPath(std::string_view path);

// FullPath(path) with a trailing separator when is_directory is set or the path
// names an existing directory. "" stays "". Raises what FullPath raises.
std::string NormalizePath(std::string_view path, bool is_directory);

// Last component (after the last separator) and the directory part including its
// trailing separator ("" when there is none).
std::string FileNamePart(std::string_view path);
std::string DirectoryPart(std::string_view path);

bool FileExists(const std::string& path);  // exists and is not a directory
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);  // file or directory
// True when anything has this name: a file, a directory or a symbolic link,
// which counts itself (dangling or not) and is not followed.
bool NameExists(const std::string& path);
uint64_t FileSize(const std::string& path);  // raises when missing

// Creates the directory with every missing parent; raises on failure.
void CreateDirectories(const std::string& path);
// Makes the names of files just created in directory survive a power cut, as
// their flushed contents do. Windows commits them with the files themselves.
void MakeNamesDurable(const std::string& directory);

// Deletes a file the way Windows would: false (nothing changed) when the file is
// read-only, held open exclusively by any process, or the unlink fails.
bool TryDeleteFile(const std::string& path);
// Deletes a file or raises with the reason.
void DeleteFileOrThrow(const std::string& path);

bool IsReadOnly(const std::string& path);
void ClearReadOnly(const std::string& path);  // no-op when missing
void SetReadOnly(const std::string& path);

// Renames source over target atomically (replacing it); when the two lie on
// different file systems the data is first copied next to target and renamed
// there. The source is gone afterwards. Raises on failure, leaving target as it was;
// a target that is read-only or held open exclusively is refused ("file is
// read-only", "file is in use"), as Windows refuses it. A link as target is
// followed: the file it names is replaced.
void ReplaceFile(const std::string& source, const std::string& target);

// Writes data to path atomically: a new file next to it is written completely,
// flushed and renamed over path, keeping path's permissions. A failure leaves
// path as it was and no temporary file behind; read-only and held targets are
// refused as by ReplaceFile.
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Searches the directory of mask for entries whose name matches its last component
// ("*" and "?", letter case ignored). Files only unless include_directories.
// Hidden and read-only entries are included. Returns names (no directory), sorted
// by name with ASCII letters upper-cased, ties by byte order. A missing directory
// gives no result.
std::vector<std::string> FindFiles(const std::string& mask, bool include_directories = false);

// The shell's silent tree operations: copy a file, a folder tree or every match of
// a wildcard source into destination; delete a file or a folder tree. True on success.
// Copy: a destination that is an existing folder, or ends with a separator, or
// receives wildcard matches, is a folder that receives the items (made when
// missing); otherwise the one source is copied under the destination's name.
// Existing files are overwritten, read-only ones too; a copy into itself fails.
// Delete: read-only entries go too; a file held open stops it (what was deleted
// stays deleted); links are removed, never followed; a wildcard deletes every
// match; the root of the file system is refused.
bool CopyTree(const std::string& source, const std::string& destination);
bool DeleteTree(const std::string& path);

// Text files: loaded as lines split at CR LF, LF or CR; a NUL byte ends the text.
std::vector<std::string> LoadTextLines(const std::string& path);
// Saves lines, each followed by CR LF (created or replaced).
void SaveTextLines(const std::string& path, const std::vector<std::string>& lines);

std::string CurrentDirectory();  // with a trailing separator

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FILE_SYSTEM_H_
