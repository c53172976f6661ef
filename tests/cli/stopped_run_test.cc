// A run that stopped halfway (killed, power lost) leaves a journal beside
// fifa.fat; the next run on that file system, whatever it does, rebuilds
// fifa.fat and the .bh files from the archives before it goes on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

class StoppedRunTest : public CliTest {
 protected:
  // A file system whose fifa.fat and .bh file lag behind its archive, as a run
  // stopped between the archive and fifa.fat leaves it.
  void CreateStoppedFs(const std::string& journal) {
    WriteBytes(Path("src/a.dat"), ToBytes("first a"));
    WriteBytes(Path("src/b.dat"), Bytes(700, 'b'));
    ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
    const Bytes old_fat = ReadBytes(Path("fs/fifa.fat"));
    const Bytes old_header = ReadBytes(Path("fs/zdata_01.bh"));
    WriteBytes(Path("new/c.dat"), Bytes(3000, 'c'));
    ASSERT_EQ(Run({"-a", "fs", "new/c.dat"}).code, 0);
    WriteBytes(Path("fs/fifa.fat"), old_fat);
    WriteBytes(Path("fs/zdata_01.bh"), old_header);
    WriteBytes(Path("fs/fifa.fat.journal"), ToBytes(journal));
  }
};

TEST_F(StoppedRunTest, NextRunRebuildsTheIndexWhateverTheJournalHolds) {
  const char* journals[] = {
      "vestrak file-system journal\r\ngame fifa06\r\nbh yes\r\narchive zdata_01.big\r\nend\r\n",
      "vestrak file-system journal\r\ngame fif",  // cut short while it was written
      "\x01\xff garbage",
      "",
  };
  for (const char* journal : journals) {
    SCOPED_TRACE(journal);
    CreateStoppedFs(journal);
    RunResult r = Run({"-ld", "fs"});
    EXPECT_TRUE(r.HasLike("     WARNING An earlier run stopped before it had finished changing ",
                          "fifa.fat and the .bh files are rebuilt from the archives"))
        << r.Output();
    ExpectFatMatchesArchives("fs");
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.bh")).size(), 16u + 8 * 3);
    EXPECT_FALSE(std::filesystem::exists(Path("fs/fifa.fat.journal")));
    r = Run({"-ld", "fs"});
    EXPECT_FALSE(r.HasLike("     WARNING An earlier run", "")) << r.Output();
    std::filesystem::remove_all(Path("fs"));
  }
}

TEST_F(StoppedRunTest, JournalHeldByARunningRunStopsTheSecondRun) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX lock means nothing to a Windows build";
  CreateStoppedFs("vestrak file-system journal\r\n");
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  RunResult r = Run({"-fix", "fs"}, "exec 9<fs/fifa.fat.journal; flock -n 9 || exit 98");
  EXPECT_EQ(r.code, 1) << r.Output();
  EXPECT_NE(r.err.find("another run is changing this file system"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat);
  EXPECT_TRUE(std::filesystem::exists(Path("fs/fifa.fat.journal")));
}

TEST_F(StoppedRunTest, ARunThatChangesArchivesLeavesNoJournal) {
  WriteBytes(Path("src/a.dat"), ToBytes("first a"));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  WriteBytes(Path("new/a.dat"), ToBytes("second a, longer than the first"));
  RunResult r = Run({"-r", "fs", "new/a.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_FALSE(std::filesystem::exists(Path("fs/fifa.fat.journal")));
  EXPECT_FALSE(std::filesystem::exists(Path("fs/zdata_01.big.undo")));
  ExpectFatMatchesArchives("fs");
}

}  // namespace
}  // namespace vestrak::testing
