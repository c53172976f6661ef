/*
 * Implements the test scopes: each constructor records or creates some state and its destructor
 * puts it back, ignoring errors there. ScopedTempDir picks a random name and retries on a
 * collision. SetVariable and UnsetVariable hide the Windows and POSIX environment calls from
 * ScopedEnvironment.
 */
#include "support/scoped_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <system_error>

namespace vestrak::testing {

namespace fs = std::filesystem;

namespace {

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void UnsetVariable(const char* name) {
#ifdef _WIN32
  // On Windows, _putenv_s with an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace

ScopedTempDir::ScopedTempDir(const std::string& parent) {
  const fs::path base = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Loops until a name is free: create_directory returns false with no error when the candidate
  // already exists, so only a real error ends the loop without a path.
  for (;;) {
    const fs::path candidate = base / ("vestrak_test_" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error) {
      ADD_FAILURE() << "cannot create a directory in " << base.string() << ": " << error.message();
      // path_ stays empty, so the destructor removes nothing.
      return;
    }
  }
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  // A leftover temporary folder is not worth a failure; read-only entries would
  // not go on some systems, so everything is made writable first.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string ScopedTempDir::operator/(const std::string& name) const {
  return path_ + static_cast<char>(fs::path::preferred_separator) + name;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path)
    : previous_(fs::current_path()) {
  // If this throws, construction fails and the destructor does not run, so the working directory
  // stays where it was.
  fs::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;  // a destructor cannot raise
  fs::current_path(previous_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  // old_ copies the value at once, because a later setenv may invalidate the pointer getenv
  // returned.
  if (const char* old = std::getenv(name)) {
    old_ = old;
    had_ = true;
  }
  SetVariable(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_) {
    SetVariable(name_, old_);
  } else {
    UnsetVariable(name_);
  }
}

}  // namespace vestrak::testing
