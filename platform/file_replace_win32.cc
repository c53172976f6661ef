// Atomic replacement of files on Win32: ReplaceFile and WriteFileAtomically of
// file_system.h.
#include <cstdio>
#include <memory>

#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// A rename never copies: across volumes it fails with ERROR_NOT_SAME_DEVICE and
// the data is copied next to the target first, so the target is at every moment
// either the old file or the complete new one (MOVEFILE_COPY_ALLOWED would
// overwrite the target in place).
constexpr DWORD kRenameFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Room left in a file name for the temporary suffix ".~vt" + 8 digits.
constexpr size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

// Distinct enough per call and per process; CREATE_NEW settles clashes.
uint32_t TempNameNumber() {
  static uint32_t counter = 0;
  uint32_t x = (::GetCurrentProcessId() << 16) ^ ::GetTickCount() ^ (++counter * 0x9E3779B9u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  return x ^ (x >> 12);
}

// Creates a new file next to target, named as on POSIX: name + ".~vt" + 8 hex digits.
std::unique_ptr<File> CreateSibling(const std::string& target, std::string* name) {
  std::string base = DirectoryPart(target) + FileNamePart(target).substr(0, kMaxTempBaseLength);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~vt%08x", static_cast<unsigned>(TempNameNumber()));
    *name = base + suffix;
    try {
      return File::Open(*name, OpenMode::kCreateNew, Share::kExclusive);
    } catch (const Error&) {
      if (!PathExists(*name)) throw;  // not a clash: the directory refuses new files
    }
  }
  ThrowWindowsError("create", *name, ERROR_FILE_EXISTS);
}

// Removes the new file unless it was handed over.
class SiblingGuard {
 public:
  explicit SiblingGuard(std::string name) : name_(std::move(name)) {}
  SiblingGuard(const SiblingGuard&) = delete;
  SiblingGuard& operator=(const SiblingGuard&) = delete;
  ~SiblingGuard() {
    // Unwinding already carries the real failure; a leftover file is all that is lost.
    if (!name_.empty()) ::DeleteFileA(name_.c_str());
  }
  void Release() { name_.clear(); }

 private:
  std::string name_;
};

// A read-only or directory target is refused, with the POSIX side's words.
void CheckTarget(std::string_view what, const std::string& target) {
  DWORD attributes = ::GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Error(std::string(what) + ": " + target + ": is a directory");
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Error(std::string(what) + ": " + target + ": file is read-only");
  }
}

// Windows refuses a rename over a file that another handle holds with "access
// denied"; a probe with delete access tells that case apart from others.
bool HeldByAnotherHandle(const std::string& path) {
  ScopedHandle probe(::CreateFileA(path.c_str(), DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe.valid() && IsSharingError(::GetLastError());
}

[[noreturn]] void ThrowRenameError(std::string_view what, const std::string& target, DWORD error) {
  if (IsSharingError(error) || (error == ERROR_ACCESS_DENIED && HeldByAnotherHandle(target))) {
    throw Error(std::string(what) + ": " + target + ": file is in use");
  }
  ThrowWindowsError(what, target, error);
}

// ERROR_SUCCESS or the reason the rename failed.
DWORD Rename(const std::string& source, const std::string& target) {
  return ::MoveFileExA(source.c_str(), target.c_str(), kRenameFlags) ? ERROR_SUCCESS
                                                                     : ::GetLastError();
}

}  // namespace

void ReplaceFile(const std::string& source, const std::string& target) {
  CheckTarget("replace", target);
  // The new content must be on disk before the name points at it.
  File::Open(source, OpenMode::kReadWrite)->Sync();
  DWORD error = Rename(source, target);
  if (error == ERROR_SUCCESS) return;
  if (error != ERROR_NOT_SAME_DEVICE) ThrowRenameError("replace", target, error);
  std::string sibling;
  {
    std::unique_ptr<File> from = File::Open(source, OpenMode::kRead);
    std::unique_ptr<File> to = CreateSibling(target, &sibling);
    SiblingGuard guard(sibling);
    CopyStream(*from, *to, from->Size());
    to->Sync();
    to.reset();
    error = Rename(sibling, target);
    if (error != ERROR_SUCCESS) ThrowRenameError("replace", target, error);
    guard.Release();
  }
  // The target holds the new content now; a source that refuses to go is only a
  // leftover and does not undo the replacement.
  ::DeleteFileA(source.c_str());
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  CheckTarget("write", path);
  std::string sibling;
  std::unique_ptr<File> file = CreateSibling(path, &sibling);
  SiblingGuard guard(sibling);
  file->Write(data, size);
  file->Sync();
  file.reset();
  DWORD error = Rename(sibling, path);
  if (error != ERROR_SUCCESS) ThrowRenameError("write", path, error);
  guard.Release();
}

}  // namespace vestrak::platform
