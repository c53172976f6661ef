// FsLock on Win32: LockFileEx on the first byte (a lock may lie past the end of
// an empty file). The handle shares reading and writing but not deletion, so
// the file cannot be removed or renamed while a run holds it; another program
// that merely opens the file does not stand in the way, as a sharing mode would.
#include "base/error.h"
#include "platform/fs_lock.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

bool FolderRefusesNewFiles(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

HANDLE OpenLockFile(const std::string& path, DWORD disposition) {
  auto open = [&] {
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // Creating the lock file is a change to the disk like any other.
  return disposition == OPEN_EXISTING
             ? open()
             : ChangeDisk(DiskChange::kCreate, path, INVALID_HANDLE_VALUE, open);
}

}  // namespace

std::unique_ptr<FsLock> FsLock::Take(const std::string& path, LockMode mode) {
  const bool exclusive = mode == LockMode::kExclusive;
  ScopedHandle handle(OpenLockFile(path, exclusive ? OPEN_ALWAYS : OPEN_EXISTING));
  DWORD error = handle.valid() ? ERROR_SUCCESS : ::GetLastError();
  if (!handle.valid() && exclusive && FolderRefusesNewFiles(error)) {
    handle.reset(OpenLockFile(path, OPEN_EXISTING));
    error = handle.valid() ? ERROR_SUCCESS : ::GetLastError();
  }
  if (!handle.valid()) {
    if (error == ERROR_FILE_NOT_FOUND) return nullptr;
    // A run that holds the file keeps others from deleting it, and a program
    // that opened it without sharing keeps everyone out: the file is in use.
    if (IsSharingError(error)) throw Error("lock: " + path + ": file is in use");
    ThrowWindowsError("lock", path, error);
  }
  OVERLAPPED at = {};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!::LockFileEx(handle.get(), flags, 0, 1, 0, &at)) {
    error = ::GetLastError();
    if (IsSharingError(error)) throw Error("lock: " + path + ": file is in use");
    ThrowWindowsError("lock", path, error);
  }
  return std::unique_ptr<FsLock>(new FsLock(reinterpret_cast<intptr_t>(handle.release())));
}

// Closing the handle releases the lock.
FsLock::~FsLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace vestrak::platform
