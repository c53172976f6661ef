// Runs that share a working directory. Two runs, each on its own file system,
// once shared the rewrite's temporary file there: one run could delete and
// re-create the other's, and one archive ended up holding the other's entries
// while both runs exited 0. Two runs on one file system: the second changing
// run, started while the first had mounted but not yet written its journal,
// added an archive that the first then left out of fifa.fat.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "platform/fs_lock.h"

namespace vestrak::testing {
namespace {

class ConcurrentRunsTest : public CliTest {
 protected:
  // The file system fs with the entries <fs>_a.dat and <fs>_b.dat.
  void CreateFs(const std::string& fs) {
    WriteBytes(Path(fs + "_src/" + fs + "_a.dat"), Bytes(100, 'a'));
    WriteBytes(Path(fs + "_src/" + fs + "_b.dat"), Bytes(100, 'b'));
    RunResult r = Run({"-createfs", fs, fs + "_src/*"});
    ASSERT_EQ(r.code, 0) << r.Output();
  }
};

TEST_F(ConcurrentRunsTest, TwoRunsInOneWorkingDirectoryEachRewriteOnlyTheirOwnArchive) {
  const std::vector<std::string> systems = {"one", "two"};
  for (const std::string& fs : systems) ASSERT_NO_FATAL_FAILURE(CreateFs(fs));

  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The first entry outgrows its room every round, so each run rewrites its
    // archive through a temporary file.
    std::vector<std::vector<std::string>> runs;
    std::vector<Bytes> contents;
    for (size_t i = 0; i < systems.size(); ++i) {
      const std::string& fs = systems[i];
      contents.push_back(Bytes(1000 + 600 * round, static_cast<uint8_t>('A' + 32 * i + round)));
      WriteBytes(Path(fs + "_new/" + fs + "_a.dat"), contents.back());
      runs.push_back({"-ar", fs, fs + "_new/" + fs + "_a.dat"});
    }
    std::vector<RunResult> results = RunTogether(runs);
    for (size_t i = 0; i < systems.size(); ++i) {
      const std::string& fs = systems[i];
      ASSERT_EQ(results[i].code, 0) << results[i].Output();
      ASSERT_TRUE(results[i].Completed()) << results[i].Output();
      EXPECT_TRUE(
          results[i].HasLike("  Creating temporary file for ", Printed("/" + fs + "/zdata_01.big")))
          << results[i].Output();
      std::vector<BigFile> files = ParseBig(ReadBytes(Path(fs + "/zdata_01.big")));
      ASSERT_EQ(files.size(), 2u) << fs;
      EXPECT_EQ(files[0].name, fs + "_a.dat");
      EXPECT_EQ(files[1].name, fs + "_b.dat");
      EXPECT_TRUE(files[0].data == contents[i]) << fs << ": another run's data";
      EXPECT_TRUE(files[1].data == Bytes(100, 'b')) << fs;
      ExpectFatMatchesArchives(fs);
    }
    ASSERT_FALSE(HasFailure());
  }
  for (const std::string& fs : systems) {
    RunResult ld = Run({"-ld", fs});
    EXPECT_EQ(ld.code, 0) << ld.Output();
    for (const std::string& line : ld.lines) {
      EXPECT_NE(line.substr(0, 6), "01    ") << "fifa.fat disagrees: " << line;
    }
  }
  EXPECT_TRUE(Leftovers().empty());
}

// The lock is held here the way a run holds it from mount to its end, so the
// second run starts at a known moment: after the first has mounted.
TEST_F(ConcurrentRunsTest, ASecondRunOnAFileSystemInUseStopsBeforeTouchingIt) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX lock means nothing to a Windows build";
  ASSERT_NO_FATAL_FAILURE(CreateFs("fs"));
  // A changing run takes the lock exclusively and leaves the file for the next.
  EXPECT_TRUE(std::filesystem::exists(Path("fs/fifa.fat.lock")));
  WriteBytes(Path("new/c.dat"), Bytes(100, 'c'));
  WriteBytes(Path("new/fs_a.dat"), Bytes(900, 'n'));
  const std::string kInUse =
      "fifa.fat.lock: file is in use; if another run is using this file system, run again when "
      "it has finished";
  using platform::LockMode;
  const struct {
    LockMode held;  // by the first run: a changing run or a reader
    std::vector<std::string> second;
    int code;  // of the second run; 0: it goes on
  } kCases[] = {
      {LockMode::kExclusive, {"-a:5", "fs", "new/c.dat"}, 2},  // the run of the fault
      {LockMode::kExclusive, {"-r", "fs", "new/fs_a.dat"}, 2},
      {LockMode::kExclusive, {"-fix", "fs"}, 2},
      {LockMode::kShared, {"-a:5", "fs", "new/c.dat"}, 2},
      {LockMode::kExclusive, {"-l", "fs"}, 2},
      {LockMode::kExclusive, {"--dry-run", "-a:5", "fs", "new/c.dat"}, 2},
      {LockMode::kShared, {"-l", "fs"}, 0},
      {LockMode::kShared, {"--dry-run", "-a:5", "fs", "new/c.dat"}, 0},
  };
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.second[0] + " " + c.second[1]);
    auto first = platform::FsLock::Take(Path("fs/fifa.fat.lock"), c.held);
    ASSERT_NE(first, nullptr);
    RunResult r = Run(c.second);
    EXPECT_EQ(r.code, c.code) << r.Output();
    if (c.code == 0) continue;
    // Changing runs and listings alike end on a fatal error that the log holds.
    EXPECT_TRUE(r.HasLike("     FATAL lock: ", kInUse)) << r.Output();
    EXPECT_NE(r.Output().find(kInUse), std::string::npos) << r.Output();
    EXPECT_FALSE(r.Has("  Loading fifa.fat")) << r.Output();
    EXPECT_TRUE(ReadBytes(Path("fs/fifa.fat")) == fat);
    EXPECT_TRUE(ReadBytes(Path("fs/zdata_01.big")) == archive);
    EXPECT_FALSE(std::filesystem::exists(Path("fs/zdata_05.big")));
    EXPECT_FALSE(std::filesystem::exists(Path("fs/fifa.fat.journal")));
  }
  // Once the first run has ended, the same run goes through.
  RunResult r = Run({"-a:5", "fs", "new/c.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(std::filesystem::exists(Path("fs/zdata_05.big")));
  ExpectFatMatchesArchives("fs");
}

}  // namespace
}  // namespace vestrak::testing
