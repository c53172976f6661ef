// CreateHeldFile on Win32: CREATE_NEW without sharing creates and holds the
// file in one step.
#include "base/error.h"
#include "platform/held_file.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// A clash of two 64-bit random names is not expected at all; the bound only
// keeps a broken random source from looping forever.
constexpr int kNameAttempts = 100;

}  // namespace

std::unique_ptr<File> CreateHeldFile(const std::string& directory,
                                     const std::function<std::string()>& make_name,
                                     const std::string& message_folder) {
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = directory + make_name();
    // Delete access lets the holder remove the file through its own handle.
    ScopedHandle handle(ChangeDisk(DiskChange::kCreate, name, INVALID_HANDLE_VALUE, [&] {
      return ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (!handle.valid()) {
      error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      break;
    }
    return File::Adopt(std::move(name), reinterpret_cast<intptr_t>(handle.release()));
  }
  throw Error(WindowsErrorText("create temporary file", message_folder, error) +
              "; the folder must allow new files");
}

}  // namespace vestrak::platform
