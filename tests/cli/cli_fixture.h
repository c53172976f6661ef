// Runs the built program in a fresh working directory per test and captures its
// console output, standard error and exit code. The program is VESTRAK_BIN from
// the environment, else the build's own binary; VESTRAK_RUNNER (e.g. "wine64")
// is put in front of it, and then standard error may carry the runner's own lines,
// so tests only look for the program's lines there.
#ifndef VESTRAK_TESTS_CLI_CLI_FIXTURE_H_
#define VESTRAK_TESTS_CLI_CLI_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::testing {

struct RunResult {
  int code = -1;
  std::vector<std::string> lines;  // standard output, line ends removed
  std::string out;                 // standard output as written
  std::string err;

  bool Has(const std::string& line) const;
  // A line that starts with prefix and ends with suffix.
  bool HasLike(const std::string& prefix, const std::string& suffix) const;
  bool Completed() const { return Has("Statisics "); }
  std::string Output() const;
};

// Each test runs the program in a fresh directory, dir_.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_); }

  // Runs the program in dir_ with args. shell_setup runs in the child's shell
  // first (for example "ulimit -n 1024").
  RunResult Run(const std::vector<std::string>& args, const std::string& shell_setup = "");
  // Starts one process per element of runs at once, all in dir_, and waits
  // for every one; the results come in the order of runs.
  std::vector<RunResult> RunTogether(const std::vector<std::vector<std::string>>& runs);

  std::string Path(const std::string& name) const { return dir_ + name; }
  // True when the program runs through VESTRAK_RUNNER (a Windows build).
  static bool UnderRunner();
  // Text as the program prints paths: every '/' becomes the separator of the
  // program under test ('\\' for a Windows build, run through a runner).
  static std::string Printed(std::string text);
  // The full path of name below dir_ as the program prints it: a Windows build
  // under Wine sees the POSIX path on drive Z:.
  std::string PrintedPath(const std::string& name) const {
    return UnderRunner() ? "Z:" + Printed(Path(name)) : Path(name);
  }
  // Entries below dir_, at any depth, whose names start with "~" (temporary
  // files left behind), as paths relative to dir_.
  std::vector<std::string> Leftovers() const;
  // Checks that every record of fs/fifa.fat names an entry of its archive by index
  // with its hash, and that every entry of every archive it names has one.
  void ExpectFatMatchesArchives(const std::string& fs) const;

  ScopedTempDir temp_;
  const std::string base_ = temp_.path() + "/";  // holds dir_ and the captured output
  std::string dir_ = base_ + "work/";  // the program's working directory (a test may move it)
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CLI_CLI_FIXTURE_H_
