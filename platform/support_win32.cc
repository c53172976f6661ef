/*
 * Builds the platform's Win32 error messages in the "<what>: <path>: <system text>" shape and
 * raises them as vestrak::Error. CheckReplaceTarget runs in ReplacementFile::Commit before the
 * rename and ThrowRenameError after a failed one, both with the POSIX side's words. RootLength
 * tells where the part of a full path that cannot be deleted ends.
 */
#include "platform/support_win32.h"

#include <algorithm>

#include "base/error.h"

namespace vestrak::platform {

std::string WindowsErrorMessage(DWORD error_code) {
  char* buffer = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error_code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate buffer, which LocalFree releases; a
  // zero length means the system has no text, so the code number is used below.
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System texts end with ".\r\n"; the message reads like the POSIX one without them.
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    // For example "Access is denied.\r\n" ends as "Access is denied".
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(error_code);
  return text;
}

std::string WindowsErrorText(std::string_view what, const std::string& path, DWORD error_code) {
  std::string message(what);
  message += ": ";
  message += path;
  message += ": ";
  message += WindowsErrorMessage(error_code);
  return message;
}

size_t RootLength(const std::string& full) {
  size_t start = full.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  // Examples: "C:\dir" gives 3, "\\?\C:\dir" gives 7, and a bare "C:" gives 2.
  if (full.size() >= start + 2 && full[start + 1] == ':') return std::min(full.size(), start + 3);
  if (start == 0 && full.rfind("\\\\", 0) == 0) {
    size_t server_end = full.find('\\', 2);
    if (server_end == std::string::npos) return full.size();
    size_t share_end = full.find('\\', server_end + 1);
    // The root keeps the separator after the share: "\\srv\share\dir" gives 12. Without a
    // separator after the share, the whole path is the root.
    return share_end == std::string::npos ? full.size() : share_end + 1;
  }
  return std::min(full.size(), start + 1);
}

void ThrowWindowsError(std::string_view what, const std::string& path, DWORD error_code) {
  throw Error(WindowsErrorText(what, path, error_code));
}

void CheckReplaceTarget(std::string_view what, const std::string& target) {
  DWORD attributes = ::GetFileAttributesA(target.c_str());
  // A missing target passes, since there is nothing to replace.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Error(std::string(what) + ": " + target + ": is a directory");
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Error(std::string(what) + ": " + target + ": file is read-only");
  }
}

namespace {

// Windows refuses a rename over a file that another handle holds with "access
// denied"; a probe with delete access tells that case apart from others.
bool HeldByAnotherHandle(const std::string& path) {
  ScopedHandle probe(::CreateFileA(path.c_str(), DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Failing with a sharing error means another handle refuses delete sharing.
  return !probe.valid() && IsSharingError(::GetLastError());
}

}  // namespace

void ThrowRenameError(std::string_view what, const std::string& target, DWORD error) {
  // Access denied has other causes too, so the probe is made only for that code.
  if (IsSharingError(error) || (error == ERROR_ACCESS_DENIED && HeldByAnotherHandle(target))) {
    throw Error(std::string(what) + ": " + target + ": file is in use");
  }
  ThrowWindowsError(what, target, error);
}

}  // namespace vestrak::platform
