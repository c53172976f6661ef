// Runs that share a working directory. Two runs, each on its own file system,
// once shared the rewrite's temporary file there: one run could delete and
// re-create the other's, and one archive ended up holding the other's entries
// while both runs exited 0.
#include <gtest/gtest.h>

#include "cli_fixture.h"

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

}  // namespace
}  // namespace vestrak::testing
