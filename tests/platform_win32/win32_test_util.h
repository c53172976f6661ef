// Helpers for the Win32 platform tests: a fresh temporary directory per test and
// plain file access that does not go through the code under test.
#ifndef VESTRAK_TESTS_PLATFORM_WIN32_WIN32_TEST_UTIL_H_
#define VESTRAK_TESTS_PLATFORM_WIN32_WIN32_TEST_UTIL_H_

#include <windows.h>
// windows.h maps ReplaceFile to ReplaceFileA; the platform layer has its own.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error.h"

namespace vestrak::platform::test_util {

// A new directory under the system's temporary folder, removed with everything
// in it (read-only entries included) at the end. path() has no trailing "\".
class ScopedTempDir {
 public:
  ScopedTempDir() {
    char base[MAX_PATH + 1];
    DWORD length = ::GetTempPathA(sizeof base, base);
    EXPECT_GT(length, 0u);
    for (unsigned n = ::GetCurrentProcessId() * 1000 + ::GetTickCount() % 1000;; ++n) {
      std::string candidate = std::string(base, length) + "vestrak_win32_" + std::to_string(n);
      if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
        path_ = candidate;
        break;
      }
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create " << candidate;
        break;
      }
    }
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  // path() + "\" + name
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names in directory, sorted, so a test can see that no temporary file is left.
inline std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Expects statement to raise vestrak::Error with exactly message.
#define EXPECT_ERROR_MESSAGE(statement, message)       \
  do {                                                 \
    try {                                              \
      statement;                                       \
      ADD_FAILURE() << "no error from " #statement;    \
    } catch (const vestrak::Error& error) {            \
      EXPECT_EQ(std::string(error.what()), (message)); \
    }                                                  \
  } while (0)

}  // namespace vestrak::platform::test_util

#endif  // VESTRAK_TESTS_PLATFORM_WIN32_WIN32_TEST_UTIL_H_
