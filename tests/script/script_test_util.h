// Helpers shared by the script tests: a fresh working directory per test (with a
// Wine prefix of its own, so no test reads the user's registry), a recorder of
// the parser's reports, and a parser fixture that runs scripts given as text.
#ifndef VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_
#define VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/events.h"
#include "platform/file_system.h"
#include "script/script_runner.h"
#include "support/kind_name.h"

namespace vestrak::testing {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// Creates a fresh directory, makes it the working directory and WINEPREFIX (with
// empty hives), and removes it afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (;;) {
      path_ = fs::temp_directory_path() / ("vestrak_script_" + std::to_string(random()));
      if (fs::create_directory(path_)) break;
    }
    previous_ = fs::current_path();
    fs::current_path(path_);
    const char* prefix = std::getenv("WINEPREFIX");
    had_prefix_ = prefix != nullptr;
    if (had_prefix_) previous_prefix_ = prefix;
    SetEnvironment("WINEPREFIX", path_.string());
    Write("system.reg", "WINE REGISTRY Version 2\n");
    Write("user.reg", "WINE REGISTRY Version 2\n");
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (had_prefix_) {
      SetEnvironment("WINEPREFIX", previous_prefix_);
    } else {
#ifndef _WIN32
      unsetenv("WINEPREFIX");
#endif
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory as the platform spells it, with a trailing separator.
  std::string Dir() const { return platform::FullPath(path_.string()) + platform::kSeparator; }

  // Writes a file (creating its directories) below the temporary directory.
  void Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(path_ / relative);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool had_prefix_ = false;
  std::string previous_prefix_;
};

// Splits a script given as one text at "\n" (no trailing empty line).
inline std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A parser wired to a recorder, in a fresh working directory.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest()
      : dir_(temp_.Dir()),
        sink_([this](MessageKind kind, const std::string& text) {
          reports_ += KindName(kind) + " " + Rel(text) + "\n";
        }),
        parser_(&sink_) {}

  // The text with the temporary directory written as "@/" and native separators
  // as "/", so that expected reports read like the script that made them.
  std::string Rel(std::string text) const {
    for (size_t at = text.find(dir_); at != std::string::npos; at = text.find(dir_, at + 2)) {
      text.replace(at, dir_.size(), "@/");
    }
    if (platform::kSeparator != '/')
      std::replace(text.begin(), text.end(), platform::kSeparator, '/');
    return text;
  }

  // Runs the script's lines and returns the reports they made, one
  // "<kind> <text>" line each, paths relative (Rel).
  std::string Run(const std::string& script) {
    reports_.clear();
    std::vector<std::string> lines = ScriptLines(script);
    parser_.RunLines(lines);
    return reports_;
  }

  // The text of every task, one DescribeTask line each, paths relative.
  std::string Tasks() const {
    std::string out;
    for (const Task& task : parser_.tasks) out += DescribeTask(task) + "\n";
    return Rel(out);
  }

  ScopedTempDir temp_;
  const std::string dir_;  // temp_.Dir()
  std::string reports_;
  MessageSink sink_;
  ScriptRunner parser_;
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_
