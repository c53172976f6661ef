// Helpers shared by the Win32 implementation files of the platform layer: the
// error builder and handle ownership. Included only by *_win32.cc files.
//
// Names are bytes throughout the program and reach the system through the ANSI
// ("A") calls; the executable's manifest makes UTF-8 the active code page, so
// those bytes pass unchanged on Windows 10 (1903) and later.
#ifndef VESTRAK_PLATFORM_SUPPORT_WIN32_H_
#define VESTRAK_PLATFORM_SUPPORT_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h maps ReplaceFile to ReplaceFileA; the platform layer has its own.
#undef ReplaceFile

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/write_points.h"

namespace vestrak::platform {

// The system's text for an error code (FormatMessageA), without the trailing
// period and line end; "error <code>" when the system has none.
std::string WindowsErrorMessage(DWORD error_code);

// "<what>: <path>: <system text>", the shape of every platform error message.
std::string WindowsErrorText(std::string_view what, const std::string& path, DWORD error_code);

// Raises vestrak::Error with WindowsErrorText.
[[noreturn]] void ThrowWindowsError(std::string_view what, const std::string& path,
                                    DWORD error_code);

// True for the codes with which Windows refuses a file that another handle holds.
inline bool IsSharingError(DWORD error_code) {
  return error_code == ERROR_SHARING_VIOLATION || error_code == ERROR_LOCK_VIOLATION;
}

// Refuses, before a file is replaced, a target that is a directory or
// read-only ("<what>: <target>: file is read-only"), with the POSIX side's words.
void CheckReplaceTarget(std::string_view what, const std::string& target);

// Raises for a failed rename over target: "<what>: <target>: file is in use"
// when another handle holds the target, else the system's text.
[[noreturn]] void ThrowRenameError(std::string_view what, const std::string& target, DWORD error);

// The length of the root of a full path, the part that can be neither created
// nor deleted: "C:\", "\\server\share\" or "\\?\C:\".
size_t RootLength(const std::string& full);

// Makes call, a system call that changes the disk as kind says (path names it
// in the fault build's reports), through the write points: a call that
// BeforeDiskChange fails is not made and returns failed with the last error set
// (the disk full for ENOSPC, a device error for anything else), as a failure of
// the system's own would.
template <typename Result, typename Call>
Result ChangeDisk(DiskChange kind, std::string_view path, Result failed, Call call) {
  if (const int error = BeforeDiskChange(kind, path); error != 0) {
    ::SetLastError(error == ENOSPC ? ERROR_DISK_FULL : ERROR_IO_DEVICE);
    return failed;
  }
  Result result = call();
  AfterDiskChange();
  return result;
}

// Owns a HANDLE; closes it on destruction. Holds either a valid handle or
// INVALID_HANDLE_VALUE (a null handle is stored as invalid).
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(Normalize(handle)) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ~ScopedHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    // A close error cannot be acted on here; writers that care flush first.
    if (valid()) ::CloseHandle(handle_);
    handle_ = Normalize(handle);
  }

 private:
  static HANDLE Normalize(HANDLE handle) {
    return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
  }

  HANDLE handle_;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_SUPPORT_WIN32_H_
