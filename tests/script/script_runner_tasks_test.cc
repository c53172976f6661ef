// Task lines: checks, file search, names, flags and the duplicate test.
#include <gtest/gtest.h>

#include "script/script_runner.h"
#include "script_test_util.h"

namespace vestrak {
namespace {

using testing::ScriptRunnerTest;

// The files give three .dat sources, one with [slash] in its name, a .fsh, a directory that also
// matches *.dat, and a .big file.
class TasksTest : public ScriptRunnerTest {
 protected:
  TasksTest() {
    temp_.Write("src/a.dat", "a");
    temp_.Write("src/b.dat", "b");
    temp_.Write("src/data[slash]c.dat", "c");
    temp_.Write("src/tex.fsh", "t");
    temp_.MakeDir("src/sub.dat");
    temp_.Write("one.big", "BIGF");
  }
};

// A * name takes each matched file's name, with [slash] shown as '/' in the name while the file
// keeps it. The sub.dat directory matches *.dat but yields no task.
TEST_F(TasksTest, WildcardNameTakesEachFilesNameUnescaped) {
  EXPECT_EQ(Run("mountfs fs\n-a *, src\\*.dat"), "");
  EXPECT_EQ(Tasks(),
            "op=1 name=a.dat file=a.dat dir=@/src/ compress=0 fsh=2: big=-1 id=\n"
            "op=1 name=b.dat file=b.dat dir=@/src/ compress=0 fsh=2: big=-1 id=\n"
            "op=1 name=data/c.dat file=data[slash]c.dat dir=@/src/ compress=0 fsh=2: big=-1 id=\n");
}

// A bad big number warns and leaves big at -1, but the task is still made. The big field ends at
// the space, so "x z" gives x and the name z. Only a lowercase c suffix sets compress, so x|C
// stays the name. A.DAT finds a.dat. The op values shown are 0 for -r, 1 for -a and 2 for -ar.
TEST_F(TasksTest, FixedNameWithSuffixesAndBigNumbers) {
  EXPECT_EQ(Run("mountfs fs\n"
                "-r|5 data[slash]x.dat|c, src\\a.dat\n"
                "-a|100 x|C, src\\a.dat\n"
                "-ar|-2 y|cxyz, src\\A.DAT\n"
                "-a|x z|c, src\\b.dat\n"),
            "warning Invalid big number: zdata_100.big\n"
            "warning Invalid big number: zdata_-2.big\n"
            "warning Invalid big number: zdata_x.big\n");
  EXPECT_EQ(Tasks(),
            "op=0 name=data/x.dat file=a.dat dir=@/src/ compress=1 fsh=2: big=5 id=\n"
            "op=1 name=x|C file=a.dat dir=@/src/ compress=0 fsh=2: big=-1 id=\n"
            "op=2 name=y file=a.dat dir=@/src/ compress=1 fsh=2: big=-1 id=\n"
            "op=1 name=z file=b.dat dir=@/src/ compress=1 fsh=2: big=-1 id=\n");
}

// A fixed name given with several files goes to the first match, a.dat, and the other two are
// refused. -r * is a different operation from the earlier -a *, so it is accepted.
TEST_F(TasksTest, DuplicatesAreRefusedPerOperation) {
  EXPECT_EQ(Run("mountfs fs\n"
                "-a *, src\\*.dat\n"
                "-r *, src\\a.dat\n"
                "-a *, src\\?.dat\n"
                "-a one.dat, src\\*.dat\n"),
            "warning Operation for * was already defined\n"
            "warning Operation for * was already defined\n"
            "warning File not found: @/src/?.dat\n"
            "warning Operation for one.dat was already defined\n"
            "warning Operation for one.dat was already defined\n");
  EXPECT_EQ(parser_.plan.tasks.size(), 5u);  // three adds, one replace, one.dat once
  EXPECT_EQ(parser_.plan.tasks[3].op, TaskOp::kReplace);
  EXPECT_EQ(parser_.plan.tasks[4].name, "one.dat");
  EXPECT_EQ(parser_.plan.tasks[4].file_name, "a.dat");
}

// Each case must yield no task at all. An unknown ID warns on -a, but on -e and -del it drops the
// line silently. A directory never counts as the file.
TEST_F(TasksTest, LinesThatYieldNoTask) {
  const std::pair<std::string, std::string> cases[] = {
      {"-a x, src\\a.dat\n-e x, out.dat\n-del x",
       "warning No file or FS mounted for this operation\n"
       "warning No file or FS mounted for this operation\n"
       "warning No file or FS mounted for this operation\n"},
      // A variable of a game that is not installed leaves the FS unmounted.
      {"set $none$,\nmountfs $none$\n-del x", "warning No file or FS mounted for this operation\n"},
      {"mountfs fs\n-a x, src\\a.dat, nope", "warning Invalid ID: nope\n"},
      {"mountfs fs\n-e x, out.dat, nope\n-del x, nope", ""},
      {"mountfs fs\n-a x, src\\sub.dat", "warning File not found: @/src/sub.dat/\n"},
      {"mountfs fs\n-a x, src\\*.none", "warning File not found: @/src/*.none\n"},
      {"mountfs fs\n-a x", "warning File not found: \n"},
      // The empty name field is dropped: the pattern becomes the name and the
      // BigID the pattern.
      {"mountfs fs\n-a , src\\a.dat, b1", "warning File not found: @/b1\n"},
  };
  for (const auto& [script, reports] : cases) {
    // Clears the mount left by the previous case, so each script starts without an FS.
    parser_.plan.fs_dir.clear();
    EXPECT_EQ(Run(script), reports) << script;
    EXPECT_EQ(Tasks(), "") << script;
  }
}

// Each task keeps the ID, mode and hash that hold at its line. The ID comes only from the line's
// own third field, so -a|7 has none. The 19-character hash is stored as its first 15 characters.
// Both -del lines are kept, with op 4; -e is op 3.
TEST_F(TasksTest, TasksCarryTheStateOfTheirLine) {
  EXPECT_EQ(Run("mountfs fs\n"
                "mountbig one.big, b1\n"
                "fshhashing off\n"
                "-r tex.fsh, src\\tex.fsh, b1\n"
                "fshhash 0123456789abcdefXYZ\n"
                "fshhashing random_only\n"
                "-a|7 tex.fsh, src\\tex.fsh\n"
                "-e|3 data/*.dat, out\\x.dat, b1\n"
                "-del data/a.dat\n"
                "-del data/a.dat\n"),
            "");
  EXPECT_EQ(Tasks(),
            "op=0 name=tex.fsh file=tex.fsh dir=@/src/ compress=0 fsh=0: big=-1 id=b1\n"
            "op=1 name=tex.fsh file=tex.fsh dir=@/src/ compress=0 fsh=3:0123456789abcde big=7 id=\n"
            "op=3 name=data/*.dat file=x.dat dir=@/out/ compress=0 fsh=0: big=3 id=b1\n"
            "op=4 name=data/a.dat file= dir= compress=0 fsh=0: big=-1 id=\n"
            "op=4 name=data/a.dat file= dir= compress=0 fsh=0: big=-1 id=\n");
}

// Each group line draws a new ten-character hash. Tasks share it until the next group line.
TEST_F(TasksTest, GroupHashIsSharedUntilTheNextGroupLine) {
  Run("mountfs fs\n"
      "fshhashing group_random_only\n"
      "-a a.dat, src\\a.dat\n"
      "-a b.dat, src\\b.dat\n"
      "fshhashing group_random_only\n"
      "-a c.dat, src\\a.dat\n");
  ASSERT_EQ(parser_.plan.tasks.size(), 3u);
  EXPECT_EQ(parser_.plan.tasks[0].fsh_mode, FshHashing::kGroupRandomOnly);
  EXPECT_EQ(parser_.plan.tasks[0].fsh_hash.size(), 10u);
  EXPECT_EQ(parser_.plan.tasks[0].fsh_hash, parser_.plan.tasks[1].fsh_hash);
  EXPECT_NE(parser_.plan.tasks[1].fsh_hash, parser_.plan.tasks[2].fsh_hash);
}

}  // namespace
}  // namespace vestrak
