// Helpers for the Win32 platform tests: existence and listings seen without the
// code under test, and the check of an error's text. Fresh directories and file
// access come from tests/support.
#ifndef VESTRAK_TESTS_PLATFORM_WIN32_WIN32_TEST_UTIL_H_
#define VESTRAK_TESTS_PLATFORM_WIN32_WIN32_TEST_UTIL_H_

#include <windows.h>
// windows.h maps ReplaceFile to ReplaceFileA; the platform layer has its own.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::platform::test_util {

using testing::ReadString;
using testing::ScopedTempDir;
using testing::WriteBytes;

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
