/*
 * Runs the program under test through bash in the test's working directory and reads its results
 * back from files. ProgramCommand builds a shell command whose standard output, standard error and
 * exit code land in files named by a stem below base_, and CollectRun turns those files into a
 * RunResult. Run uses one stem per call; RunTogether gives each concurrent run its own stem so
 * their files never collide. Under VESTRAK_RUNNER, standard error is stripped of the runner's own
 * lines before tests see it.
 */
#include "cli_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace vestrak::testing {

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Standard error without the lines a runner such as Wine writes itself
// ("0024:fixme:ntdll:...", "wine: ...").
bool IsRunnerLine(std::string_view line) {
  // The lambda captures line by reference, so after the remove_prefix below it tests the rest of
  // the line.
  auto starts = [&](std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; };
  if (starts("wine:") || starts("wineserver:") || starts("Wine ")) return true;
  // An optional thread id of four hex digits, then the debug channel's class.
  if (line.size() > 5 && line[4] == ':' && std::all_of(line.begin(), line.begin() + 4, [](char c) {
        auto u = static_cast<unsigned char>(c);
        return std::isxdigit(u) && !std::isupper(u);
      })) {
    line.remove_prefix(5);
  }
  for (std::string_view kind : {"fixme:", "err:", "warn:", "trace:", "info:"}) {
    if (starts(kind)) return true;
  }
  return false;
}

std::string WithoutRunnerLines(const std::string& err) {
  std::istringstream in(err);
  std::string kept;
  // getline drops each newline and the loop adds one back, so a last line without a newline gains
  // one.
  for (std::string line; std::getline(in, line);) {
    if (!IsRunnerLine(line)) kept += line + "\n";
  }
  return kept;
}

// The shell command that runs the program with args in dir, its standard output,
// standard error and exit code going to the files stem + "out", "err" and "rc".
std::string ProgramCommand(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& shell_setup, const std::string& stem) {
  const char* bin = std::getenv("VESTRAK_BIN");
  const char* runner = std::getenv("VESTRAK_RUNNER");
  // The parentheses make the redirections cover both shell_setup and the program, and exec
  // replaces the subshell, so $? is the program's own exit code.
  std::string command = "cd " + Quote(dir) + " || exit 99; (" + shell_setup + "\nexec ";
  // The runner is not quoted, so it may carry arguments of its own; an empty variable counts as
  // unset, as for VESTRAK_BIN.
  if (runner && *runner) command += std::string(runner) + " ";
  command += Quote(bin && *bin ? bin : VESTRAK_BINARY);
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command + ") >" + Quote(stem + "out") + " 2>" + Quote(stem + "err") +
         " </dev/null; echo $? >" + Quote(stem + "rc");
}

RunResult CollectRun(const std::string& stem) {
  RunResult result;
  // The rc file holds what echo $? wrote; atoi stops at its trailing newline.
  result.code = std::atoi(ReadText(stem + "rc").c_str());
  result.out = ReadText(stem + "out");
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    // A Windows build ends lines with CRLF; dropping the '\r' lets Has compare the same text on
    // every build, while out keeps the bytes as written.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.lines.push_back(line);
  }
  result.err = ReadText(stem + "err");
  const char* runner = std::getenv("VESTRAK_RUNNER");
  if (runner && *runner) result.err = WithoutRunnerLines(result.err);
  return result;
}

}  // namespace

bool RunResult::Has(const std::string& line) const {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// The size check keeps prefix and suffix from overlapping: prefix "ab" with suffix "ba" does not
// match "aba".
bool RunResult::HasLike(const std::string& prefix, const std::string& suffix) const {
  for (const std::string& l : lines) {
    if (l.size() >= prefix.size() + suffix.size() && l.compare(0, prefix.size(), prefix) == 0 &&
        l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}

// Gives failure messages the exit code, every standard output line and the filtered standard
// error.
std::string RunResult::Output() const {
  std::string text = "exit code " + std::to_string(code) + "\n";
  for (const std::string& l : lines) text += l + "\n";
  return text + "stderr: " + err;
}

RunResult CliTest::Run(const std::vector<std::string>& args, const std::string& shell_setup) {
  // The return value of system is ignored; the exit code comes from the rc file instead.
  std::system(("bash -c " + Quote(ProgramCommand(dir_, args, shell_setup, base_))).c_str());
  return CollectRun(base_);
}

std::vector<RunResult> CliTest::RunTogether(const std::vector<std::vector<std::string>>& runs) {
  std::string script;
  for (size_t i = 0; i < runs.size(); ++i) {
    // Stems such as base_ + "0-" give each run its own out, err and rc files; each run goes to the
    // background, and the trailing wait blocks until all have ended.
    script += "(" + ProgramCommand(dir_, runs[i], "", base_ + std::to_string(i) + "-") + ") &\n";
  }
  std::system(("bash -c " + Quote(script + "wait")).c_str());
  std::vector<RunResult> results;
  for (size_t i = 0; i < runs.size(); ++i) {
    results.push_back(CollectRun(base_ + std::to_string(i) + "-"));
  }
  return results;
}

std::vector<std::string> CliTest::Leftovers() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '~') names.push_back(entry.path().lexically_relative(dir_).string());
  }
  return names;
}

// Records must follow slot order and, within a slot, entry order, so one running index covers all
// archives; a slot whose archive file is absent contributes no records.
void CliTest::ExpectFatMatchesArchives(const std::string& fs) const {
  FatImage fat = ParseFat(ReadBytes(Path(fs + "/fifa.fat")));
  size_t at = 0;
  for (size_t slot = 0; slot < fat.names.size(); ++slot) {
    const std::string archive = Path(fs + "/" + fat.names[slot]);
    if (!std::filesystem::exists(archive)) continue;
    std::vector<BigFile> files = ParseBig(ReadBytes(archive));
    for (size_t i = 0; i < files.size(); ++i, ++at) {
      // Stops the check here so fat.records is never read past its end.
      ASSERT_LT(at, fat.records.size()) << "no record for " << files[i].name;
      const FatRecord& record = fat.records[at];
      EXPECT_EQ(record.hash, TestNameHash(files[i].name)) << files[i].name;
      EXPECT_EQ(record.index, static_cast<int32_t>(i)) << files[i].name;
      EXPECT_EQ(record.archive, slot) << files[i].name;
    }
  }
  EXPECT_EQ(at, fat.records.size()) << "records without an entry";
}

bool CliTest::UnderRunner() {
  const char* runner = std::getenv("VESTRAK_RUNNER");
  return runner != nullptr && *runner != '\0';
}

std::string CliTest::Printed(std::string text) {
  if (UnderRunner()) {
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
  }
  return text;
}

}  // namespace vestrak::testing
