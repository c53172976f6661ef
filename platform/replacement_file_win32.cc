// ReplacementFile on Win32: the file is created CREATE_NEW without sharing and
// with delete access, and renamed over the target through its own handle, so
// no other handle can reach it from creation to the rename.
#include <vector>

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/replacement_file.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// What the new file takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE HandleOf(File& file) { return reinterpret_cast<HANDLE>(file.handle()); }

// ERROR_SUCCESS or the reason the rename failed. The rename information takes
// a UTF-16 name; the program's names are in the active code page.
DWORD RenameThroughHandle(HANDLE handle, const std::string& target) {
  const std::string full = FullPath(target);
  int length =
      ::MultiByteToWideChar(CP_ACP, 0, full.data(), static_cast<int>(full.size()), nullptr, 0);
  if (length <= 0) return ::GetLastError();
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + sizeof(WCHAR) * length);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(sizeof(WCHAR) * length);
  ::MultiByteToWideChar(CP_ACP, 0, full.data(), static_cast<int>(full.size()), info->FileName,
                        length);
  return ChangeDisk(DiskChange::kRename, full, FALSE,
                    [&] {
                      return ::SetFileInformationByHandle(handle, FileRenameInfo, info,
                                                          static_cast<DWORD>(buffer.size()));
                    })
             ? ERROR_SUCCESS
             : ::GetLastError();
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view operation)
    : target_(std::move(target)), operation_(operation), host_target_(target_) {
  const std::string directory = DirectoryPart(target_);
  file_ = CreateHeldFile(
      directory, [] { return UniqueFileName(kReplacementFileStem); },
      directory.empty() ? CurrentDirectory() : directory);
  path_ = file_->path();
}

void ReplacementFile::Commit() {
  if (!file_) throw Error(operation_ + ": " + target_ + ": the new file was already closed");
  try {
    CheckReplaceTarget(operation_, host_target_);
    DWORD attributes = ::GetFileAttributesA(host_target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKeptAttributes) != 0) {
      FILE_BASIC_INFO basic = {};  // zero times: left as they are
      basic.FileAttributes = attributes & kKeptAttributes;
      if (!ChangeDisk(DiskChange::kAttributes, path_, FALSE, [&] {
            return ::SetFileInformationByHandle(HandleOf(*file_), FileBasicInfo, &basic,
                                                sizeof basic);
          })) {
        ThrowWindowsError(operation_, path_, ::GetLastError());
      }
    }
    file_->Sync();
    DWORD error = RenameThroughHandle(HandleOf(*file_), host_target_);
    if (error != ERROR_SUCCESS) ThrowRenameError(operation_, target_, error);
  } catch (...) {
    Discard();
    throw;
  }
  file_.reset();
}

void ReplacementFile::Discard() noexcept {
  if (!file_) return;
  // Deleted through the handle, so the name is never free of it while it
  // exists; a plain delete after closing is the fallback.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  bool marked = ChangeDisk(DiskChange::kRemove, path_, FALSE, [&] {
    return ::SetFileInformationByHandle(HandleOf(*file_), FileDispositionInfo, &disposition,
                                        sizeof disposition);
  });
  file_.reset();
  // Unwinding may already carry the real failure; a leftover is all that is lost.
  if (!marked) {
    ChangeDisk(DiskChange::kRemove, path_, FALSE, [&] { return ::DeleteFileA(path_.c_str()); });
  }
}

}  // namespace vestrak::platform
