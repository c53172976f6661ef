// --dry-run: every operation and task kind, on a file system and on one BIG
// archive, lists its plan and leaves every file of the working directory (the
// file system, sources, outputs, temporary files) exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

// SetUp builds a three-entry file system and a standalone archive. The tests snapshot the working
// directory around --dry-run runs and require the snapshot to be unchanged.
class DryRunTest : public CliTest {
 protected:
  // fs/ (made by -createfs: a.dat, b.dat, c.dat in zdata_01.big), x.big (one.dat,
  // two.dat), replacement files in more/.
  void SetUp() override {
    CliTest::SetUp();
    WriteBytes(Path("src/a.dat"), ToBytes("first a"));
    WriteBytes(Path("src/b.dat"), Bytes(700, 'b'));
    WriteBytes(Path("src/c.dat"), ToBytes("cc"));
    ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
    // x.big is written directly, holding one.dat (3 bytes) and two.dat (300 bytes), so the archive
    // cases do not depend on the program's own add path.
    WriteBytes(Path("x.big"), MakeBig({{"one.dat", ToBytes("one")}, {"two.dat", Bytes(300, '2')}}));
    // The replacement sizes select both replace paths. A 1-byte a.dat fits where 7 bytes were, so
    // it goes in place. A 5000-byte b.dat outgrows its 700, so it is moved and the archive is
    // rewritten.
    WriteBytes(Path("more/a.dat"), ToBytes("A"));
    WriteBytes(Path("more/b.dat"), Bytes(5000, 'B'));
    WriteBytes(Path("more/one.dat"), Bytes(900, '1'));
    WriteBytes(Path("more/new.dat"), Bytes(2000, 'n'));
    std::filesystem::remove(Path("vestrak0.log"));
  }

  // Every file and folder below the working directory with its bytes; the log
  // is the one file a dry run writes.
  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> files;
    // Folders are stored with empty bytes, so creating or removing one (mkdir made, rmdir src)
    // also changes the map. Only logs named vestrak*.log directly under the working directory are
    // skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      std::string name = entry.path().lexically_relative(dir_).string();
      if (name.starts_with("vestrak") && name.ends_with(".log")) continue;
      files[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : Bytes();
    }
    return files;
  }
};

TEST_F(DryRunTest, EveryOperationListsItsPlanAndChangesNoFile) {
  // The script mounts the file system, mounts x.big as x and creates y.big as y, then uses each
  // command kind once. The last field of -ar and -a picks the target archive by its mount name.
  // The "|c" addition is the compressed one, so its size is left open in the expected line.
  WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\n"
                                      "mountbig x.big, x\n"
                                      "createbig y.big, y\n"
                                      "mkdir made\n"
                                      "copy more/a.dat, made/a.dat\n"
                                      "rmdir src\n"
                                      "write registry{HKEY_CURRENT_USER:Software\\Vestrak:v}, 1\n"
                                      "-r a.dat, more/a.dat\n"
                                      "-r b.dat, more/b.dat\n"
                                      "-a new.dat|c, more/new.dat\n"
                                      "-del c.dat\n"
                                      "-e a.dat, out/a.dat\n"
                                      "-ar one.dat, more/one.dat, x\n"
                                      "-a new2.dat, more/new.dat, y\n"));
  struct Case {
    std::vector<std::string> args;
    // Each pair must match the start and end of one output line. An empty suffix leaves the line's
    // end free, and the suffix passes through Printed before matching.
    std::vector<std::pair<std::string, std::string>> lines;  // prefix, suffix
  };
  // The script's plan shows that operations run in order against the planned state. Deleting c.dat
  // still leaves 3 records in fifa.fat because new.dat was added earlier. one.dat is measured
  // against x.big's 3-byte entry.
  const std::vector<Case> cases = {
      {{"mod.txt"},
       {{"     (Dry run: copy, mkdir, rmdir and write are not run", "real run)"},
        {"  would create ", "/made/"},
        {"  would copy ", "/made/a.dat"},
        {"  would delete ", "/src/"},
        {"  would write \"1\" to HKEY_CURRENT_USER", ", v"},
        {"  would replace a.dat in place (old size 7 bytes, new size 1 bytes)", ""},
        {"  would replace b.dat, moved (old size 700 bytes, new size 5000 bytes)", ""},
        {"  would add new.dat (", " bytes) into zdata_01.big"},
        {"  would delete c.dat (2 bytes)", ""},
        {"  would extract a.dat to ", "/out/a.dat"},
        {"  zdata_01.big: 1536 bytes before, ", "after, rewritten through a temporary file"},
        {"  would rewrite fifa.fat with 3 records (3 now)", ""},
        {"  would rewrite zdata_01.bh", ""},
        {"  would replace one.dat, moved (old size 3 bytes, new size 900 bytes)", ""},
        {"  would create ", "/y.big"},
        {"  would add new2.dat (2000 bytes) into ", "/y.big"}}},
      {{"-r", "fs", "more/a.dat"}, {{"  would replace a.dat in place", ""}}},
      {{"-a", "fs", "more/new.dat", "-c"}, {{"  would add new.dat (", "into zdata_01.big"}}},
      {{"-ar", "fs", "more/b.dat"}, {{"  would replace b.dat, moved", ""}}},
      {{"-e", "fs", "b.dat", "got.dat"}, {{"  would extract b.dat to ", "/got.dat"}}},
      {{"-del", "fs", "a.dat"}, {{"  would delete a.dat (7 bytes)", ""}}},
      {{"-fix", "fs"}, {{"  would rewrite fifa.fat with 3 records (3 now)", ""}}},
      {{"-depackfs", "fs", "dep"}, {{"  would extract c.dat to ", "/dep/c.dat"}}},
      {{"-l", "fs", "list.txt"}, {{"  would write the list (3 lines) to ", "/list.txt"}}},
      {{"-createfs", "fs2", "src/*"},
       {{"  would create ", "/fs2/fifa.fat (empty)"},
        {"  would add c.dat (2 bytes) into zdata_01.big", ""},
        {"  would rewrite zdata_01.bh", ""}}},
      {{"-r", "x.big", "more/one.dat"}, {{"  would replace one.dat, moved", ""}}},
      {{"-a", "x.big", "more/new.dat"}, {{"  would add new.dat (2000 bytes) into ", "x.big"}}},
      {{"-ar", "x.big", "more/*.dat"}, {{"  would add a.dat (1 bytes) into ", "x.big"}}},
      {{"-e", "x.big", "two.dat", "got.dat"}, {{"  would extract two.dat to ", "/got.dat"}}},
      {{"-del", "x.big", "two.dat"}, {{"  would delete two.dat (300 bytes)", ""}}},
      {{"-makeover", "x.big"},
       {{"  would rewrite ", "x.big: 1024 bytes before, 1024 after, through a temporary file"}}},
      {{"-createbig", "x.big"}, {{"  would replace ", "x.big by a new empty archive"}}},
      {{"-createbig", "z.big", "more/*.dat"}, {{"  would add one.dat (900 bytes) into ", "z.big"}}},
      {{"-depackbig", "x.big", "dep"}, {{"  would extract one.dat to ", "/dep/one.dat"}}},
      {{"-l", "x.big", "list.txt"}, {{"  would write the list (2 lines) to ", "/list.txt"}}},
      {{"-compress", "more/*.dat"}, {{"  would compress ", "/more/new.dat"}}},
      {{"-decompress", "more/a.dat"},
       {{"  ", "/more/a.dat stays as it is (not compressed already)"}}},
  };
  // The snapshot is retaken before every case, so each case is judged on its own run. Later cases
  // also rely on x.big and fs keeping their original entries: a leaked -createbig x.big would
  // change the -depackbig and -l expectations.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::map<std::string, Bytes> before = Snapshot();
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 0) << c.args[0] << "\n" << r.Output();
    EXPECT_TRUE(r.Completed()) << c.args[0] << "\n" << r.Output();
    for (const auto& [prefix, suffix] : c.lines)
      EXPECT_TRUE(r.HasLike(prefix, Printed(suffix))) << prefix << "\n" << r.Output();
    EXPECT_TRUE(Snapshot() == before) << c.args[0] << ": the dry run changed files";
  }
}

// None of the three lines can succeed: one names an entry that is missing, one a source file that
// is missing, and one adds a name that already exists. The real run therefore starts from the same
// state the dry run checked, and both must report the same warnings.
TEST_F(DryRunTest, ChecksReportAsInTheRealRun) {
  WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\n"
                                      "-r nothere.dat, more/a.dat\n"
                                      "-r a.dat, more/missing.dat\n"
                                      "-a a.dat, more/a.dat\n"));
  const std::map<std::string, Bytes> before = Snapshot();
  RunResult dry = Run({"--dry-run", "mod.txt"});
  EXPECT_TRUE(Snapshot() == before);
  RunResult real = Run({"mod.txt"});
  const std::pair<std::string, std::string> warnings[] = {
      {"     WARNING Error replacing nothere.dat: no such file found in bigs", ""},
      {"     WARNING File not found: ", Printed("/more/missing.dat")},
      {"     WARNING Error adding a.dat: file exists in zdata_01.big", ""}};
  for (const auto& [prefix, suffix] : warnings) {
    EXPECT_TRUE(dry.HasLike(prefix, suffix)) << prefix << "\n" << dry.Output();
    EXPECT_TRUE(real.HasLike(prefix, suffix)) << prefix << "\n" << real.Output();
  }
}

}  // namespace
}  // namespace vestrak::testing
