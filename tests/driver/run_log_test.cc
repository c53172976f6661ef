/*
 * Checks RunLog, which sends each logged line to a console callback and to a log file:
 * vestrak0.log, or the next number when that file cannot be reused. Each message kind gets its own
 * prefix. Console lines end in a line feed and file lines in CRLF, and CloseLog appends a
 * statistics block once. Suspend and resume events hide lines and keep them out of the counts, and
 * ConsoleLines settings thin the console without touching the file.
 */
#include "driver/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/events.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;

using testing::ReadString;

// Each test runs in a fresh working directory, dir_.
class RunLogTest : public ::testing::Test {
 protected:
  testing::TempWorkingDirectory temp_;
  const fs::path dir_ = temp_.path();
  std::string console_;
  // log_ collects its console text in console_, so tests can compare the console form and the file
  // form of the same lines.
  RunLog log_{[this](std::string_view text) { console_ += text; }};
};

TEST_F(RunLogTest, PrefixesEveryKindAndWritesTheSameLinesToTheFile) {
  log_.OpenLog();
  const struct {
    MessageKind kind;
    const char* text;
    const char* line;
  } kCases[] = {
      {MessageKind::kHeading, "Processing tasks", "Processing tasks"},
      {MessageKind::kStep, "Loading fifa.fat", "  Loading fifa.fat"},
      {MessageKind::kNote, "Script done: a", "     (Script done: a)"},
      {MessageKind::kNote, "", "     ()"},
      {MessageKind::kTrace, "trace me", "trace me"},
      {MessageKind::kWarning, "File not found: x", "     WARNING File not found: x"},
      {MessageKind::kFatal, "Nothing found at y", "     FATAL Nothing found at y"},
      {MessageKind::kBreak, "break", "break"},
      {MessageKind::kResume, "", ""},
  };
  std::string expected_console, expected_file;
  // Both expectations come from one table: the console gets each line with a line feed and the
  // file gets it with CRLF.
  for (const auto& c : kCases) {
    log_.LogEvent(c.kind, c.text);
    expected_console += std::string(c.line) + "\n";
    expected_file += std::string(c.line) + "\r\n";
  }
  EXPECT_EQ(console_, expected_console);
  EXPECT_EQ(ReadString("vestrak0.log"), expected_file);
  // Both kNote events are counted, the empty one included, and a kResume is counted even when
  // output was never suspended.
  EXPECT_EQ(log_.count(MessageKind::kNote), 2);
  EXPECT_EQ(log_.count(MessageKind::kResume), 1);
}

TEST_F(RunLogTest, SuspendedOutputShowsAndCountsNothingUntilResumed) {
  log_.OpenLog();
  // Between kSuspend and kResume nothing reaches the console, not even LogLine text, and the
  // hidden warning and fatal error are not counted.
  log_.LogEvent(MessageKind::kSuspend, "");
  log_.LogEvent(MessageKind::kWarning, "hidden");
  log_.LogEvent(MessageKind::kFatal, "hidden");
  log_.LogLine("hidden too");
  log_.LogEvent(MessageKind::kResume, "");
  log_.LogEvent(MessageKind::kWarning, "shown");
  EXPECT_EQ(console_, "     WARNING shown\n");
  EXPECT_EQ(log_.count(MessageKind::kWarning), 1);
  EXPECT_EQ(log_.count(MessageKind::kFatal), 0);
  EXPECT_EQ(log_.count(MessageKind::kSuspend), 0);
  EXPECT_EQ(log_.count(MessageKind::kResume), 1);  // counted once output is on again
}

TEST_F(RunLogTest, ConsoleShowsControlBytesEscapedAndTheFileKeepsThem) {
  log_.OpenLog();
  const std::string name("a\x1B[2Jb\x07\tc\x7F\xC3\xA9", 12);
  log_.LogEvent(MessageKind::kStep, "Adding " + name);
  // On the console, ESC, BEL and DEL are shown as hex escapes while the tab and the UTF-8 é pass
  // through; the file gets all 12 raw bytes.
  EXPECT_EQ(console_, "  Adding a\\x1B[2Jb\\x07\tc\\x7F\xC3\xA9\n");
  EXPECT_EQ(ReadString("vestrak0.log"), "  Adding " + name + "\r\n");
}

TEST_F(RunLogTest, CloseLogWritesTheStatisticsBlockOnce) {
  log_.OpenLog();
  log_.LogEvent(MessageKind::kWarning, "w");
  log_.CloseLog();
  log_.CloseLog();  // nothing more
  std::string file = ReadString("vestrak0.log");
  // The block follows a blank line and gives the warning count, the fatal error count and the run
  // time, which starts with 0.0 in a run this short.
  EXPECT_NE(
      file.find("\r\n\r\nStatisics \r\nWARNINGS: 1\r\nFATAL ERRORS: 0\r\nEXECUTION TIME: 0.0"),
      std::string::npos)
      << file;
  EXPECT_NE(file.find(" sec\r\n["), std::string::npos);
  // "[dd/mm/yyyy hh:nn]"
  size_t open = file.find(" sec\r\n[") + 6;
  std::string stamp = file.substr(open, 18);
  EXPECT_EQ(stamp[0], '[');
  EXPECT_EQ(stamp[3], '/');
  EXPECT_EQ(stamp[6], '/');
  EXPECT_EQ(stamp[14], ':');
  EXPECT_EQ(stamp[17], ']');
  // With the carriage returns removed, the file equals the console text, so the statistics block
  // reached the console as well.
  std::string file_as_console;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '\r') file_as_console += file[i];
  }
  EXPECT_EQ(console_, file_as_console);
  EXPECT_FALSE(log_.is_open());
}

// --quiet keeps warnings, fatal errors and the statistics block on the console;
// a listing for tools keeps only the warnings and fatal errors. The file gets
// every line either way.
TEST_F(RunLogTest, ConsoleLinesFilterTheConsoleAndLeaveTheFileWhole) {
  const struct {
    ConsoleLines lines;
    bool statistics_shown;
  } kCases[] = {{ConsoleLines::kQuiet, true}, {ConsoleLines::kProblems, false}};
  for (const auto& c : kCases) {
    console_.clear();
    // all keeps the default console lines and gives the unfiltered file to compare against.
    RunLog all([](std::string_view) {});
    all.OpenLog();
    log_.set_console_lines(c.lines);
    log_.OpenLog();
    for (RunLog* log : {&log_, &all}) {
      log->LogLine("banner");
      log->LogEvent(MessageKind::kHeading, "Processing tasks");
      log->LogEvent(MessageKind::kNote, "note");
      log->LogEvent(MessageKind::kWarning, "w");
      log->LogEvent(MessageKind::kFatal, "f");
      log->LogEvent(MessageKind::kTrace, "trace");
    }
    // Both files are read before CloseLog, so the comparison stops short of the statistics blocks,
    // whose run times can differ.
    const std::string quiet_file = ReadString(log_.file_name());
    const std::string all_file = ReadString(all.file_name());
    log_.CloseLog();
    all.CloseLog();
    const std::string problems = "     WARNING w\n     FATAL f\n";
    // Both settings start the console with the warning and fatal lines, so the banner, heading and
    // note before them are not shown; kProblems shows nothing else at all.
    EXPECT_EQ(console_.substr(0, problems.size()), problems);
    EXPECT_EQ(console_.find("Statisics \nWARNINGS: 1\nFATAL ERRORS: 1\n") != std::string::npos,
              c.statistics_shown)
        << console_;
    if (!c.statistics_shown) {
      EXPECT_EQ(console_, problems);
    }
    EXPECT_EQ(quiet_file, all_file);
  }
}

TEST_F(RunLogTest, ReusesADeletableLogAndSkipsOneHeldOrReadOnly) {
  { std::ofstream("vestrak0.log") << "old run"; }
  // A leftover vestrak0.log that can be deleted is reused, and its old contents are gone.
  log_.OpenLog();
  EXPECT_EQ(log_.file_name(), "vestrak0.log");
  EXPECT_EQ(ReadString("vestrak0.log"), "");

  // While this run holds vestrak0.log, a second run writes vestrak1.log.
  RunLog second([](std::string_view) {});
  second.OpenLog();
  EXPECT_EQ(second.file_name(), "vestrak1.log");
  second.CloseLog();
  log_.CloseLog();

  // A read-only vestrak0.log cannot be deleted either.
  platform::SetReadOnly("vestrak0.log");
  RunLog third([](std::string_view) {});
  third.OpenLog();
  // The third run takes vestrak1.log, which the second run left closed and deletable.
  EXPECT_EQ(third.file_name(), "vestrak1.log");
}

// A link named vestrak0.log, dangling or not, is deleted itself: the log is
// never created or written where it points.
TEST_F(RunLogTest, LinkNamedLikeTheLogIsNeverFollowed) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  { std::ofstream(outside / "theirs") << "theirs"; }
  for (const char* target : {"nowhere", "theirs"}) {
    SCOPED_TRACE(target);
    // The link is made anew in each pass and removed at its end: once pointing nowhere, once at an
    // existing file.
    fs::create_symlink(outside / target, "vestrak0.log");
    RunLog log([](std::string_view) {});
    log.OpenLog();
    log.LogLine("logged");
    EXPECT_EQ(log.file_name(), "vestrak0.log");
    EXPECT_FALSE(fs::is_symlink("vestrak0.log"));
    EXPECT_EQ(ReadString("vestrak0.log"), "logged\r\n");
    log.CloseLog();
    fs::remove("vestrak0.log");
  }
  // The dangling target was never created, and the real one keeps its bytes.
  EXPECT_FALSE(fs::exists(outside / "nowhere"));
  EXPECT_EQ(ReadString((outside / "theirs").string()), "theirs");
}

TEST(FormatSecondsTest, AlwaysTwoDecimalsWithAPoint) {
  // FormatSeconds rounds to two decimals: 0.004 gives 0.00, 1.236 gives 1.24, and a whole 12 gains
  // .00.
  EXPECT_EQ(FormatSeconds(0.004), "0.00");
  EXPECT_EQ(FormatSeconds(1.236), "1.24");
  EXPECT_EQ(FormatSeconds(12), "12.00");
}

}  // namespace
}  // namespace vestrak
