// Test scopes that every layer's tests share: a fresh temporary directory, a
// working directory and an environment variable, each put back at the end.
#ifndef VESTRAK_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
#define VESTRAK_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace vestrak::testing {

// A new directory under the system's temporary folder (or under parent), removed
// with everything in it at the end, read-only entries included.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& parent = "");
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + the native separator + name.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Makes path the working directory for the object's life.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A ScopedTempDir that is the working directory while it exists, for code that
// writes beside itself (temporary copies, relative paths).
class TempWorkingDirectory : public ScopedTempDir {
 private:
  ScopedWorkingDirectory inside_{path()};
};

// Sets an environment variable for the object's life.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
