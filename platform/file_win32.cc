#include <algorithm>

#include "base/error.h"
#include "platform/file.h"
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
  }
  return OPEN_EXISTING;
}

void SetHandleSize(HANDLE handle, uint64_t size, const std::string& path) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    ThrowWindowsError("truncate", path, ::GetLastError());
  }
}

}  // namespace

std::unique_ptr<File> File::Open(const std::string& path, OpenMode mode, Share share) {
  DWORD access = mode == OpenMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Without sharing, no other handle (of this or another process) can open,
  // rename or delete the file while this one is open.
  DWORD share_mode =
      share == Share::kExclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ScopedHandle handle(::CreateFileA(path.c_str(), access, share_mode, nullptr, Disposition(mode),
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    DWORD error = ::GetLastError();
    if (IsSharingError(error)) throw Error("open: " + path + ": file is in use");
    ThrowWindowsError("open", path, error);
  }
  if (mode == OpenMode::kCreate) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle.get(), &size)) ThrowWindowsError("open", path, ::GetLastError());
    if (size.QuadPart != 0) SetHandleSize(handle.get(), 0, path);
  }
  return std::unique_ptr<File>(new File(path, reinterpret_cast<intptr_t>(handle.release())));
}

File::~File() {
  // An error here has no one left to report to; writers that care call Sync.
  if (ToHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(ToHandle(handle_));
}

size_t File::Read(void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
    DWORD got = 0;
    OVERLAPPED at = At(position_ + done);
    if (!::ReadFile(ToHandle(handle_), out + done, chunk, &got, &at)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowWindowsError("read", path_, error);
    }
    if (got == 0) break;
    done += got;
  }
  position_ += done;
  return done;
}

void File::Write(const void* buffer, size_t n) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
    DWORD put = 0;
    OVERLAPPED at = At(position_ + done);
    if (!::WriteFile(ToHandle(handle_), in + done, chunk, &put, &at)) {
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
      ::SetEndOfFile(ToHandle(handle_));
    throw;
  }
}

void File::Sync() {
  if (!::FlushFileBuffers(ToHandle(handle_))) ThrowWindowsError("sync", path_, ::GetLastError());
}

}  // namespace vestrak::platform
