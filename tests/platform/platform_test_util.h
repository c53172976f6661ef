// Helpers for the platform tests on POSIX: existence, inodes and listings seen
// without the code under test, and a child process that holds a lock. Fresh
// directories and file access come from tests/support.
#ifndef VESTRAK_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
#define VESTRAK_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/error_of.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::platform::test_util {

using testing::ErrorOf;
using testing::ReadString;
using testing::ScopedEnvironment;
using testing::ScopedTempDir;
using testing::ScopedWorkingDirectory;
using testing::WriteBytes;

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline ino_t Inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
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

// A child process that runs hold() (which takes a lock, say) and keeps what it
// holds until this object goes away; the constructor returns once hold() is done.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<void()>& hold) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) ADD_FAILURE() << "pipe failed";
    pid_ = ::fork();
    if (pid_ == 0) {
      hold();
      char c = 'r';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    char c;
    if (pid_ < 0 || ::read(ready_[0], &c, 1) != 1) ADD_FAILURE() << "child did not start";
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;
  ~HoldingChild() {
    char c = 'x';
    (void)!::write(release_[1], &c, 1);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace vestrak::platform::test_util

#endif  // VESTRAK_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
