// A full disk while a run prepares its changes: the run stops with a fatal error
// naming the task, before any archive changes, and leaves no temporary file.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

class FullDiskTest : public CliTest {};

TEST_F(FullDiskTest, TemporaryCopyThatCannotBeWrittenStopsTheRunBeforeAnyArchiveChanges) {
  if (UnderRunner()) GTEST_SKIP() << "the file size limit is a POSIX one";
  WriteBytes(Path("src/a.dat"), ToBytes("first a"));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  const Bytes lone = MakeBig({{"x.dat", ToBytes("x")}});
  WriteBytes(Path("x.big"), lone);
  WriteBytes(Path("mods/a.dat"), ToBytes("replaced a"));
  // Larger than the files the run may write: its copies fail as on a full disk.
  WriteBytes(Path("mods/big.dat"), Bytes(1 << 20, 'k'));
  WriteBytes(Path("mods/kit.fsh"), Bytes(1 << 20, 'f'));
  const std::string limit = "trap '' XFSZ; ulimit -f 256";
  const struct {
    std::string task;  // the one whose copy fails, after a replacement that would work
    std::string named;
  } kCases[] = {
      {"-a big.dat|c, mods/big.dat", "big.dat"},      // the compressed copy
      {"-a kit.fsh, mods/kit.fsh", "kit.fsh"},        // the copy stamped with a hash text
      {"-a big.dat|c, mods/big.dat, b1", "big.dat"},  // on a mounted BIG
  };
  for (const auto& c : kCases) {
    WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\r\nmountbig x.big, b1\r\n"
                                        "-r a.dat, mods/a.dat\r\n" +
                                        c.task + "\r\n"));
    RunResult r = Run({"mod.txt"}, limit);
    EXPECT_EQ(r.code, 2) << c.task << "\n" << r.Output();
    EXPECT_TRUE(r.HasLike("     FATAL Error creating temporary file for " + c.named + ": ", ""))
        << c.task << "\n"
        << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), archive) << c.task;
    EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat) << c.task;
    EXPECT_EQ(ReadBytes(Path("x.big")), lone) << c.task;
    EXPECT_TRUE(Leftovers().empty()) << c.task;
  }
  // Without the limit the same mod installs whole.
  RunResult r = Run({"mod.txt"});
  EXPECT_EQ(r.code, 0) << r.Output();
}

}  // namespace
}  // namespace vestrak::testing
