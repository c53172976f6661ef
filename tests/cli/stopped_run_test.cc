// A run that stopped halfway (killed, power lost) leaves a journal beside
// fifa.fat; the next run on that file system, whatever it does, rebuilds
// fifa.fat and the .bh files from the archives before it goes on. An in-place
// write stopped halfway leaves "<archive>.undo": the next run that changes the
// archive rolls it back; readers read the archive as that leaves it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_fixture.h"
#include "support/undo_journal_bytes.h"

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

  // A file system whose archive an in-place replacement of a.dat's data was
  // writing when it stopped: half of it written, its undo journal beside it.
  // Returns the archive as it was before.
  Bytes CreateStoppedWrite() {
    WriteBytes(Path("src/a.dat"), Bytes(4000, 'a'));
    WriteBytes(Path("src/b.dat"), Bytes(700, 'b'));
    EXPECT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
    const Bytes before = ReadBytes(Path("fs/zdata_01.big"));
    const uint32_t offset = detail::GetBe32(before, 16);  // the first record: a.dat
    Bytes stopped = before;
    std::fill(stopped.begin() + offset, stopped.begin() + offset + 2000, 'X');
    WriteBytes(Path("fs/zdata_01.big"), stopped);
    const Bytes head(before.begin(), before.begin() + 16);
    const Bytes saved(before.begin() + offset, before.begin() + offset + 4000);
    WriteBytes(Path("fs/zdata_01.big.undo"),
               MakeUndoJournal(before.size(), before.size(), head, {{offset, saved}}));
    return before;
  }
};

TEST_F(StoppedRunTest, ReadersLeaveAStoppedWriteAndReadTheArchiveAsItsRollBackLeavesIt) {
  const Bytes before = CreateStoppedWrite();
  const Bytes stopped = ReadBytes(Path("fs/zdata_01.big"));
  const Bytes journal = ReadBytes(Path("fs/zdata_01.big.undo"));
  WriteBytes(Path("new/a.dat"), Bytes(4000, 'n'));
  const std::vector<std::vector<std::string>> readers = {
      {"-l", "fs"},
      {"--list", "fs"},
      {"--dry-run", "-r", "fs", "new/a.dat"},
      {"-e", "fs", "a.dat", "a.out"},
      {"--gallery", "fs", "gallery.html"},
      {"--export-png", "fs", "png"},
  };
  for (const auto& args : readers) {
    SCOPED_TRACE(args[0]);
    RunResult r = Run(args);
    EXPECT_TRUE(r.HasLike("     WARNING ",
                          "it is read as it will be once its unfinished changes "
                          "are rolled back, which the next run that changes "
                          "it (or -fix) does first"))
        << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), stopped);
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big.undo")), journal);
  }
  EXPECT_EQ(ReadBytes(Path("a.out")), Bytes(4000, 'a'));

  ASSERT_EQ(Run({"-fix", "fs"}).code, 0);
  EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), before);
  EXPECT_FALSE(std::filesystem::exists(Path("fs/zdata_01.big.undo")));
}

// The archive put back from a backup after a stopped write is not the one the
// journal was written for: nothing rolls the journal back onto it.
TEST_F(StoppedRunTest, UndoJournalIsNeverRolledBackOntoAnotherArchive) {
  CreateStoppedWrite();
  const Bytes other = MakeBig({{"a.dat", Bytes(4000, 'a')}, {"c.dat", Bytes(9000, 'c')}});
  WriteBytes(Path("fs/zdata_01.big"), other);
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  for (const char* operation : {"-l", "-fix"}) {
    SCOPED_TRACE(operation);
    RunResult r = Run({operation, "fs"});
    EXPECT_TRUE(r.HasLike("     WARNING Error opening zdata_01.big: ", "delete the journal"))
        << r.Output();
    EXPECT_NE(r.out.find("it was written for another archive than the one now at "),
              std::string::npos)
        << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), other);
    EXPECT_TRUE(std::filesystem::exists(Path("fs/zdata_01.big.undo")));
    EXPECT_EQ(ParseFat(ReadBytes(Path("fs/fifa.fat"))).records.size(),
              ParseFat(fat).records.size());
  }
}

// What a run stopped while it created an archive left (an empty archive, or
// the empty file of an earlier version) goes again, and the next run creates
// the archive afresh.
TEST_F(StoppedRunTest, EmptyArchiveTheStoppedRunCreatedIsRemoved) {
  const Bytes kLeftovers[] = {{}, {'B', 'I', 'G', 'F', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}};
  for (const Bytes& leftover : kLeftovers) {
    SCOPED_TRACE(leftover.size());
    CreateStoppedFs(
        "vestrak file-system journal\r\ngame fifa06\r\nbh yes\r\narchive zdata_03.big\r\n"
        "new zdata_03.big\r\nend\r\n");
    WriteBytes(Path("fs/zdata_03.big"), leftover);
    WriteBytes(Path("new/d.dat"), ToBytes("into a new archive"));
    RunResult r = Run({"-a:3", "fs", "new/d.dat"});
    EXPECT_EQ(r.code, 0) << r.Output();
    EXPECT_TRUE(
        r.Has("     (zdata_03.big, which the stopped run created and left empty, was removed)"))
        << r.Output();
    const std::vector<BigFile> files = ParseBig(ReadBytes(Path("fs/zdata_03.big")));
    ASSERT_EQ(files.size(), 1u) << r.Output();
    EXPECT_EQ(files[0].data, ToBytes("into a new archive"));
    ExpectFatMatchesArchives("fs");
    std::filesystem::remove_all(Path("fs"));
  }
}

// A journal's game type that has no pattern table is damage: fifa.fat is
// rebuilt with the game patterns its records show (here those of FIFA Manager
// 06), never without any.
TEST_F(StoppedRunTest, UnknownGameTypeOfTheJournalGivesWayToTheOneTheRecordsShow) {
  const char* kModel = "player____m228__kit.o";
  WriteBytes(Path("src/") + kModel, Bytes(500, 'm'));
  CreateStoppedFs(
      "vestrak file-system journal\r\ngame garbage\r\nbh yes\r\narchive zdata_01.big\r\n"
      "end\r\n");
  FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
  for (FatRecord& record : fat.records) {
    if (record.hash != TestNameHash(kModel)) continue;
    record.size = 75264;  // what the FIFA Manager 06 table fixes
  }
  WriteBytes(Path("fs/fifa.fat"), MakeFat(fat));
  RunResult r = Run({"-ld", "fs"});
  EXPECT_TRUE(r.HasLike("     WARNING ",
                        "fifa.fat.journal names the unknown game type "
                        "\"garbage\": fifa.fat is rebuilt with the game "
                        "patterns of fm06, which its records show"))
      << r.Output();
  bool found = false;
  for (const FatRecord& record : ParseFat(ReadBytes(Path("fs/fifa.fat"))).records) {
    if (record.hash != TestNameHash(kModel)) continue;
    found = true;
    EXPECT_EQ(record.size, 75264u);
  }
  EXPECT_TRUE(found);
}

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
