// Helpers shared by the script tests: a fresh working directory per test (with a
// Wine prefix of its own), a recorder of the parser's reports, and a parser
// fixture that runs scripts given as text.
#ifndef VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_
#define VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/events.h"
#include "platform/file_system.h"
#include "script/script_runner.h"
#include "support/file_bytes.h"
#include "support/kind_name.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::testing {

// A fresh temporary directory that is the working directory and WINEPREFIX
// (with empty hives) while it exists, so no test reads the user's registry.
class ScriptWorkspace {
 public:
  ScriptWorkspace() {
    Write("system.reg", "WINE REGISTRY Version 2\n");
    Write("user.reg", "WINE REGISTRY Version 2\n");
  }

  // The directory as the platform spells it, with a trailing separator.
  std::string Dir() const { return platform::FullPath(dir_.path()) + platform::kSeparator; }

  // Writes a file (creating its directories) below the temporary directory.
  void Write(const std::string& relative, const std::string& content) const {
    WriteBytes(dir_ / relative, content);
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(dir_ / relative);
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(dir_ / relative);
  }

 private:
  TempWorkingDirectory dir_;
  ScopedEnvironment wine_prefix_{"WINEPREFIX", dir_.path()};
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
    for (const Task& task : parser_.plan.tasks) out += DescribeTask(task) + "\n";
    return Rel(out);
  }

  ScriptWorkspace temp_;
  const std::string dir_;  // temp_.Dir()
  std::string reports_;
  MessageSink sink_;
  ScriptRunner parser_;
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H_
