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

// A new file next to a target, named as on POSIX: name + ".~vt" + 8 hex digits.
// It is closed and removed on destruction unless Keep was called: a failure on
// the way leaves no temporary file behind.
class Sibling {
 public:
  explicit Sibling(const std::string& target) {
    std::string base = DirectoryPart(target) + FileNamePart(target).substr(0, kMaxTempBaseLength);
    for (int attempt = 0; attempt < kTempNameAttempts && !file_; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".~vt%08x", static_cast<unsigned>(TempNameNumber()));
      name_ = base + suffix;
      try {
        file_ = File::Open(name_, OpenMode::kCreateNew, Share::kExclusive);
      } catch (const Error&) {
        if (!PathExists(name_)) throw;  // not a clash: the directory refuses new files
      }
    }
    if (!file_) ThrowWindowsError("create", name_, ERROR_FILE_EXISTS);
  }
  Sibling(const Sibling&) = delete;
  Sibling& operator=(const Sibling&) = delete;
  ~Sibling() {
    // The handle holds the file without sharing, so it goes first. Unwinding
    // already carries the real failure; a leftover file is all that is lost.
    file_.reset();
    if (!kept_) ::DeleteFileA(name_.c_str());
  }

  File& file() { return *file_; }
  const std::string& name() const { return name_; }
  // Flushes the data to the disk and closes the file, ready to be renamed.
  void Finish() {
    file_->Sync();
    file_.reset();
  }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  std::unique_ptr<File> file_;
  bool kept_ = false;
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
  {
    std::unique_ptr<File> from = File::Open(source, OpenMode::kRead);
    Sibling copy(target);
    CopyStream(*from, copy.file(), from->Size());
    copy.Finish();
    error = Rename(copy.name(), target);
    if (error != ERROR_SUCCESS) ThrowRenameError("replace", target, error);
    copy.Keep();
  }
  // The target holds the new content now; a source that refuses to go is only a
  // leftover and does not undo the replacement.
  ::DeleteFileA(source.c_str());
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  CheckTarget("write", path);
  Sibling sibling(path);
  sibling.file().Write(data, size);
  sibling.Finish();
  // The new file keeps what the old one was marked as (hidden, system).
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & kKept) != 0 &&
        !::SetFileAttributesA(sibling.name().c_str(), attributes & kKept)) {
      ThrowWindowsError("write", sibling.name(), ::GetLastError());
    }
  }
  DWORD error = Rename(sibling.name(), path);
  if (error != ERROR_SUCCESS) ThrowRenameError("write", path, error);
  sibling.Keep();
}

}  // namespace vestrak::platform
