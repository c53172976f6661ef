// vestrak --check <script>: findings with file and line on standard output, exit
// code 0 when clean and 2 when something was found, no command run and no log.
#include <filesystem>
#include <fstream>

#include "cli/cli_fixture.h"

namespace vestrak::testing {
namespace {

class CheckOptionTest : public CliTest {
 protected:
  void WriteScript(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
};

TEST_F(CheckOptionTest, ReportsFindingsWithExitCodeTwoAndRunsNothing) {
  WriteScript("clean.txt", "mkdir made\ntrace fine\n");
  RunResult clean = Run({"--check", "clean.txt"});
  EXPECT_EQ(clean.code, 0) << clean.Output();
  EXPECT_TRUE(clean.Has("clean.txt: no problems found")) << clean.Output();

  WriteScript("bad.txt", "mkdir made\nmountFS fs\n");
  RunResult bad = Run({"--check", "bad.txt"});
  EXPECT_EQ(bad.code, 2) << bad.Output();
  EXPECT_TRUE(
      bad.Has("bad.txt:2: unknown command 'mountFS': the line is ignored; did you mean "
              "'mountfs'?"))
      << bad.Output();
  EXPECT_TRUE(bad.Has("1 problem found")) << bad.Output();

  EXPECT_FALSE(std::filesystem::exists(Path("made")));
  EXPECT_FALSE(std::filesystem::exists(Path("vestrak0.log")));
}

// Two lines a run misreads without a word: the text after " ;" of a trace line is
// printed, and a goto loop that nothing leads out of runs until the line bound.
TEST_F(CheckOptionTest, FlagsACommentInATraceLineAndALoopWithoutAWayOut) {
  WriteScript("loop.txt",
              "trace adding the kit ; an end-of-line comment\n:a\ntrace again\ngoto :a\n");
  RunResult r = Run({"--check", "loop.txt"});
  EXPECT_EQ(r.code, 2) << r.Output();
  EXPECT_TRUE(
      r.Has("loop.txt:1: ';' in a trace line is no comment: the text after it is printed "
            "too; put the comment on a line of its own"))
      << r.Output();
  EXPECT_TRUE(
      r.Has("loop.txt:4: goto ':a' can only jump back: no if, break, goto or include "
            "lies between the label and this line, so a run loops here until it stops "
            "after 10000000 lines and applies nothing; lead out of the loop with an if "
            "or a break"))
      << r.Output();
  EXPECT_TRUE(r.Has("2 problems found")) << r.Output();
}

TEST_F(CheckOptionTest, WithoutAScriptIsAUsageErrorAndAFileNamedLikeItRuns) {
  RunResult r = Run({"--check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--check needs a script"), std::string::npos) << r.err;

  WriteScript("--check", "trace ran as a script\n");
  r = Run({"--check"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.Completed()) << r.Output();
}

}  // namespace
}  // namespace vestrak::testing
