#include <algorithm>

#include "base/error.h"
#include "platform/file.h"
#include "platform/open_file_registry.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// ReadFile and WriteFile take a DWORD count; larger requests go in pieces.
constexpr size_t kMaxTransfer = size_t{1} << 30;

HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A positional transfer, the counterpart of pread/pwrite: the offset travels in
// the OVERLAPPED record, so no shared file pointer is involved.
OVERLAPPED At(uint64_t position) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
  return overlapped;
}

DWORD Disposition(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadWrite:
      return OPEN_EXISTING;
    case OpenMode::kCreate:
      // Truncated after the open (see File::Open): CREATE_ALWAYS refuses hidden
      // and system files, which the tool must be able to overwrite.
      return OPEN_ALWAYS;
    case OpenMode::kCreateNew:
      return CREATE_NEW;
    case OpenMode::kOutput:
      return OPEN_ALWAYS;
  }
  return OPEN_EXISTING;
}

DWORD ShareMode(Share share) {
  // Without sharing, no other handle (of this or another process) can open,
  // rename or delete the file while this one is open.
  return share == Share::kExclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

[[noreturn]] void ThrowOpenError(const std::string& path, DWORD error) {
  if (IsSharingError(error)) throw Error("open: " + path + ": file is in use");
  ThrowWindowsError("open", path, error);
}

std::optional<FileIdentity> HandleIdentity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// An output opened with FILE_FLAG_OPEN_REPARSE_POINT is the name itself: a
// symbolic link or junction (a name surrogate) is refused rather than followed,
// and so is a device such as NUL or CON.
void RequirePlainOutput(HANDLE handle, const std::string& path) {
  const std::string not_regular = "open: " + path + ": not a regular file";
  if (::GetFileType(handle) != FILE_TYPE_DISK) throw Error(not_regular);
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    ThrowWindowsError("open", path, ::GetLastError());
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(tag.ReparseTag)) {
    throw Error("open: " + path + ": is a symbolic link, not followed");
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Error(not_regular);
}

ScopedHandle OpenPlain(const std::string& path, OpenMode mode, Share share) {
  DWORD access = mode == OpenMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  auto open = [&] {
    return ::CreateFileA(path.c_str(), access, ShareMode(share), nullptr, Disposition(mode),
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // Only a disposition other than OPEN_EXISTING may create the file.
  ScopedHandle handle(Disposition(mode) == OPEN_EXISTING
                          ? open()
                          : ChangeDisk(DiskChange::kCreate, path, INVALID_HANDLE_VALUE, open));
  if (!handle.valid()) ThrowOpenError(path, ::GetLastError());
  return handle;
}

// A read-only file refuses write access; it is opened with the right to change
// its attributes, so the caller can look at it before MakeWritable.
ScopedHandle OpenOutput(const std::string& path, Share share, bool* writable) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  ScopedHandle handle(ChangeDisk(DiskChange::kCreate, path, INVALID_HANDLE_VALUE, [&] {
    return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareMode(share), nullptr,
                         OPEN_ALWAYS, flags, nullptr);
  }));
  *writable = handle.valid();
  if (handle.valid()) return handle;
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && share == Share::kShared) {
    handle.reset(::CreateFileA(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, ShareMode(share),
                               nullptr, OPEN_EXISTING, flags, nullptr));
    if (handle.valid()) return handle;
  }
  ThrowOpenError(path, error);
}

BOOL SetEnd(HANDLE handle, const std::string& path) {
  return ChangeDisk(DiskChange::kTruncate, path, FALSE, [&] { return ::SetEndOfFile(handle); });
}

void SetHandleSize(HANDLE handle, uint64_t size, const std::string& path) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEnd(handle, path)) {
    ThrowWindowsError("truncate", path, ::GetLastError());
  }
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // No data access is asked for, so a file held open without sharing answers
  // too; the backup flag lets a directory be opened as well.
  ScopedHandle handle(::CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  return HandleIdentity(handle.get());
}

std::unique_ptr<File> File::Open(const std::string& path, OpenMode mode, Share share) {
  bool writable = mode != OpenMode::kRead;
  ScopedHandle handle =
      mode == OpenMode::kOutput ? OpenOutput(path, share, &writable) : OpenPlain(path, mode, share);
  if (mode == OpenMode::kOutput) RequirePlainOutput(handle.get(), path);
  std::optional<FileIdentity> identity = HandleIdentity(handle.get());
  if (!identity) ThrowWindowsError("open", path, ::GetLastError());
  if (mode == OpenMode::kCreate) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle.get(), &size)) ThrowWindowsError("open", path, ::GetLastError());
    if (size.QuadPart != 0) SetHandleSize(handle.get(), 0, path);
  }
  return std::unique_ptr<File>(
      new File(path, reinterpret_cast<intptr_t>(handle.release()), *identity, share, writable));
}

std::unique_ptr<File> File::Adopt(std::string path, intptr_t handle) {
  ScopedHandle owned(reinterpret_cast<HANDLE>(handle));
  std::optional<FileIdentity> identity = HandleIdentity(owned.get());
  if (!identity) ThrowWindowsError("open", path, ::GetLastError());
  return std::unique_ptr<File>(new File(std::move(path),
                                        reinterpret_cast<intptr_t>(owned.release()), *identity,
                                        Share::kExclusive, true));
}

File::~File() {
  UnregisterOpenFile(*this);
  // An error here has no one left to report to; writers that care call Sync.
  if (ToHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(ToHandle(handle_));
}

void File::MakeWritable() {
  FILE_BASIC_INFO info;
  if (!::GetFileInformationByHandleEx(ToHandle(handle_), FileBasicInfo, &info, sizeof info)) {
    ThrowWindowsError("attributes", path_, ::GetLastError());
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Zero times leave the times alone; zero attributes would too, so a file
    // with no other attribute gets FILE_ATTRIBUTE_NORMAL.
    FILE_BASIC_INFO change = {};
    change.FileAttributes = info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!ChangeDisk(DiskChange::kAttributes, path_, FALSE, [&] {
          return ::SetFileInformationByHandle(ToHandle(handle_), FileBasicInfo, &change,
                                              sizeof change);
        })) {
      ThrowWindowsError("attributes", path_, ::GetLastError());
    }
  }
  if (writable_) return;
  // A handle without sharing admits no second one.
  if (share_ == Share::kExclusive) throw Error("open: " + path_ + ": file is read-only");
  // ReOpenFile opens the very file this handle has, whatever its name reaches now.
  HANDLE writer = ::ReOpenFile(ToHandle(handle_), GENERIC_READ | GENERIC_WRITE, ShareMode(share_),
                               FILE_FLAG_OPEN_REPARSE_POINT);
  if (writer == INVALID_HANDLE_VALUE) ThrowOpenError(path_, ::GetLastError());
  ::CloseHandle(ToHandle(handle_));
  handle_ = reinterpret_cast<intptr_t>(writer);
  writable_ = true;
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t n) const {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
    DWORD got = 0;
    OVERLAPPED at = At(position + done);
    if (!::ReadFile(ToHandle(handle_), out + done, chunk, &got, &at)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowWindowsError("read", path_, error);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void File::Write(const void* buffer, size_t n) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
    DWORD put = 0;
    OVERLAPPED at = At(position_ + done);
    if (!ChangeDisk(DiskChange::kWrite, path_, FALSE,
                    [&] { return ::WriteFile(ToHandle(handle_), in + done, chunk, &put, &at); })) {
      ThrowWindowsError("write", path_, ::GetLastError());
    }
    if (put == 0) ThrowWindowsError("write", path_, ERROR_WRITE_FAULT);
    done += put;
  }
  position_ += done;
}

uint64_t File::Size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(ToHandle(handle_), &size)) {
    ThrowWindowsError("stat", path_, ::GetLastError());
  }
  return static_cast<uint64_t>(size.QuadPart);
}

void File::SetSize(uint64_t size) { SetHandleSize(ToHandle(handle_), size, path_); }

// Windows allocates the clusters when the end of file moves, so growing the
// file reserves the space.
void File::Reserve(uint64_t size) {
  uint64_t old_size = Size();
  if (size <= old_size) return;
  try {
    SetHandleSize(ToHandle(handle_), size, path_);
  } catch (const Error&) {
    // Keep the old size; the error that matters is the first one.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(old_size);
    if (::SetFilePointerEx(ToHandle(handle_), end, nullptr, FILE_BEGIN))
      SetEnd(ToHandle(handle_), path_);
    throw;
  }
}

void File::Sync() {
  if (!ChangeDisk(DiskChange::kFlush, path_, FALSE,
                  [&] { return ::FlushFileBuffers(ToHandle(handle_)); })) {
    ThrowWindowsError("sync", path_, ::GetLastError());
  }
}

// Windows has no lighter flush than FlushFileBuffers.
void File::SyncData() { Sync(); }

// Windows writes dirty pages behind on its own and has no call to hurry them.
void File::StartWriteback(uint64_t, uint64_t) const noexcept {}

}  // namespace vestrak::platform
