// Runs under the limits of a modest machine: a soft and hard limit of 1,024 open
// files while thousands of source files are prepared, and a disk that fills up
// in the middle of a rewrite.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

using LimitsTest = CliTest;

TEST_F(LimitsTest, CreateFsOfFiveThousandFilesUnderAThousandOpenFiles) {
  for (int i = 0; i < 5000; ++i) {
    WriteBytes(Path("src/f" + std::to_string(10000 + i) + ".dat"), ToBytes(std::to_string(i)));
  }
  RunResult r = Run({"-createfs", "fs", "src/*.dat"}, "ulimit -n 1024");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Completed());
  EXPECT_TRUE(r.Has("WARNINGS: 1")) << "only the directory creation warns";
  FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
  EXPECT_EQ(fat.records.size(), 5000u);
  // 501 counted entries per default archive, from slot 1 on.
  EXPECT_EQ(ParseBig(ReadBytes(Path("fs/zdata_01.big"))).size(), 501u);
  EXPECT_EQ(ParseBig(ReadBytes(Path("fs/zdata_10.big"))).size(), 5000u - 9 * 501);
  EXPECT_EQ(ParseBig(ReadBytes(Path("fs/zdata_10.big"))).back().data, ToBytes("4999"));
  ExpectFatMatchesArchives("fs");
}

// A full disk, simulated by a file size limit whose signal is ignored, so writes
// fail with an error as they do on a full disk.
TEST_F(LimitsTest, FullDiskLeavesEveryArchiveWholeAndTheRunFails) {
  const char* runner = std::getenv("VESTRAK_RUNNER");
  if (runner != nullptr && *runner != '\0') {
    // Under Wine the file sizes are set by wineserver, a process the limit does
    // not reach, so the limit no longer behaves like a full disk.
    GTEST_SKIP() << "a file size limit does not model a full disk under a runner";
  }
  WriteBytes(Path("src/a.dat"), Bytes(60 * 1024, 'a'));
  WriteBytes(Path("src/b.dat"), Bytes(60 * 1024, 'b'));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*.dat"}).code, 0);
  const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  WriteBytes(Path("big/c.dat"), Bytes(300 * 1024, 'c'));  // a rewrite through a temporary file
  WriteBytes(Path("big/b.dat"), Bytes(300 * 1024, 'B'));  // the last entry, grown in place
  for (const char* op : {"-a", "-r"}) {
    SCOPED_TRACE(op);
    const std::string file = std::string("big/") + (op[1] == 'a' ? "c.dat" : "b.dat");
    RunResult r = Run({op, "fs", file}, "trap '' XFSZ; ulimit -f 200");
    EXPECT_NE(r.code, 0) << r.Output();
    EXPECT_FALSE(r.err.empty()) << "a message says why";
    // The new archive would not fit under the limit, so it must be as it was.
    const Bytes now = ReadBytes(Path("fs/zdata_01.big"));
    EXPECT_TRUE(now == archive) << "zdata_01.big changed: " << now.size() << " bytes, was "
                                << archive.size() << "\n"
                                << r.Output();
    EXPECT_TRUE(ReadBytes(Path("fs/fifa.fat")) == fat);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// fifa.fat or a .bh file held by another program (a running game) would refuse
// its replacement after the archives changed: the run finds out first.
TEST_F(LimitsTest, HeldIndexFileStopsTheRunBeforeAnyArchiveChanges) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX lock means nothing to a Windows build";
  WriteBytes(Path("src/a.dat"), Bytes(600, 'a'));
  WriteBytes(Path("src/b.dat"), Bytes(600, 'b'));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*.dat"}).code, 0);
  WriteBytes(Path("new/a.dat"), Bytes(200, 'A'));   // in place
  WriteBytes(Path("new/c.dat"), Bytes(9000, 'c'));  // a rewrite
  for (const char* held : {"fs/fifa.fat", "fs/zdata_01.bh"}) {
    for (const char* file : {"new/a.dat", "new/c.dat"}) {
      SCOPED_TRACE(std::string(held) + " " + file);
      const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
      const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
      RunResult r =
          Run({"-ar", "fs", file}, "exec 9<" + std::string(held) + "; flock -n 9 || exit 98");
      EXPECT_EQ(r.code, 1) << r.Output();
      EXPECT_NE(r.err.find("file is in use; nothing was changed"), std::string::npos) << r.err;
      EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), archive);
      EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      EXPECT_FALSE(std::filesystem::exists(Path("fs/fifa.fat.journal")));
    }
  }
}

}  // namespace
}  // namespace vestrak::testing
