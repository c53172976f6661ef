// Extraction (-depackbig, -depackfs, -e) never overwrites the archive it reads
// nor a file of the file system, whatever name reaches it, and neither the
// extraction nor the log ever writes through a symbolic link.
#include <sys/stat.h>

#include <filesystem>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

class ExtractionOverwriteTest : public CliTest {
 protected:
  // fs/: fifa.fat and its one archive zdata_00.big, whose entries carry the
  // names of the file system's own files.
  void MakeFs() {
    const std::vector<BigFile> files = {{"fifa.fat", ToBytes("entry fifa.fat")},
                                        {"zdata_00.big", ToBytes("entry zdata_00.big")},
                                        {"a.dat", ToBytes("a")}};
    FatImage fat = DefaultFatNames(1);
    for (size_t i = 0; i < files.size(); ++i) {
      fat.records.push_back({TestNameHash(files[i].name), static_cast<int32_t>(i),
                             static_cast<uint32_t>(files[i].data.size()), 0, 0});
    }
    WriteBytes(Path("fs/fifa.fat"), MakeFat(fat));
    WriteBytes(Path("fs/zdata_00.big"), MakeBig(files));
  }
  // Links need privileges on Windows, and Wine shows a host link to a Windows
  // program as the file it points to.
  static constexpr const char* kNoLinks = "no symbolic links for a Windows build";
};

TEST_F(ExtractionOverwriteTest, DepackBigIntoTheArchivesOwnFolder) {
  const Bytes archive = MakeBig({{"a.dat", ToBytes("a")}, {"x.big", ToBytes("entry x.big")}});
  WriteBytes(Path("x.big"), archive);
  RunResult r = Run({"-depackbig", "x.big", "."});
  EXPECT_EQ(r.code, 1) << r.Output();
  EXPECT_NE(r.err.find("x.big: is the archive being read; nothing was written"), std::string::npos)
      << r.Output();
  EXPECT_EQ(ReadBytes(Path("x.big")), archive);
  EXPECT_EQ(ReadBytes(Path("a.dat")), ToBytes("a"));
}

TEST_F(ExtractionOverwriteTest, DepackFsIntoTheFileSystemItself) {
  MakeFs();
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  const Bytes archive = ReadBytes(Path("fs/zdata_00.big"));
  RunResult r = Run({"-depackfs", "fs", "fs"});
  EXPECT_EQ(r.code, 1) << r.Output();
  EXPECT_NE(r.err.find("fifa.fat: is fifa.fat of the file system; nothing was written"),
            std::string::npos)
      << r.Output();
  EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat);
  EXPECT_EQ(ReadBytes(Path("fs/zdata_00.big")), archive);
  EXPECT_EQ(ReadBytes(Path("fs/a.dat")), ToBytes("a"));
}

TEST_F(ExtractionOverwriteTest, ExtractThroughALinkedFolder) {
  if (UnderRunner()) GTEST_SKIP() << kNoLinks;
  MakeFs();
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", ToBytes("a")}}));
  std::filesystem::create_directory_symlink(dir_, Path("link"));
  const struct {
    const char* target;  // a file system or an archive
    const char* output;  // the file it must keep
  } kCases[] = {
      {"fs", "fs/fifa.fat"},
      {"fs", "fs/zdata_00.big"},
      {"x.big", "x.big"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.output);
    const Bytes before = ReadBytes(Path(c.output));
    RunResult r = Run({"-e", c.target, "a.dat", std::string("link/") + c.output});
    EXPECT_TRUE(r.Has("     WARNING Error extracting a.dat")) << r.Output();
    EXPECT_TRUE(r.Completed()) << r.Output();
    EXPECT_EQ(r.Output().find("nothing was changed"), std::string::npos) << r.Output();
    EXPECT_EQ(ReadBytes(Path(c.output)), before);
  }
}

// A script that saves the entries before it replaces one: the first archive is
// rewritten (its first entry outgrows its room) before the second archive's
// entries are extracted, and a new output file may be given the number the old
// archive file had. Whether it is depends on the system (about one run in three
// here), so several rounds make a refusal all but certain.
TEST_F(ExtractionOverwriteTest, ExtractionAfterARewriteWritesEveryFile) {
  WriteBytes(Path("a/a1.dat"), Bytes(300, '1'));
  WriteBytes(Path("a/a2.dat"), Bytes(300, '2'));
  WriteBytes(Path("b/b1.dat"), Bytes(300, '3'));
  WriteBytes(Path("b/b2.dat"), Bytes(300, '4'));
  ASSERT_EQ(Run({"-createfs", "fs", "a/*"}).code, 0);
  ASSERT_EQ(Run({"-a:3", "fs", "b/*"}).code, 0);
  WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\n-e *.dat, ex/any\n-r a1.dat, rep/a1.dat\n"));
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(Path("ex"));
    WriteBytes(Path("rep/a1.dat"), Bytes(5000 + 1000 * round, 'r'));
    RunResult r = Run({"mod.txt"});
    ASSERT_EQ(r.code, 0) << r.Output();
    ASSERT_TRUE(r.Has("  Creating temporary file for " + PrintedPath("fs/zdata_01.big")))
        << r.Output();
    EXPECT_FALSE(r.Has("     WARNING Error extracting b1.dat")) << r.Output();
    EXPECT_TRUE(ReadBytes(Path("ex/a2.dat")) == Bytes(300, '2'));
    EXPECT_TRUE(ReadBytes(Path("ex/b1.dat")) == Bytes(300, '3'));
    EXPECT_TRUE(ReadBytes(Path("ex/b2.dat")) == Bytes(300, '4'));
    if (HasFailure()) break;
  }
}

TEST_F(ExtractionOverwriteTest, NeitherExtractionNorTheLogWritesThroughALink) {
  if (UnderRunner()) GTEST_SKIP() << kNoLinks;
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", ToBytes("new")}, {"b.dat", ToBytes("b")}}));
  const std::string outside = base_ + "outside/";
  WriteBytes(outside + "theirs", ToBytes("theirs"));
  ASSERT_EQ(::chmod((outside + "theirs").c_str(), 0444), 0);
  std::filesystem::create_directories(Path("out"));
  std::filesystem::create_symlink(outside + "theirs", Path("out/a.dat"));
  std::filesystem::create_symlink(outside + "nowhere.log", Path("vestrak0.log"));

  RunResult r = Run({"-depackbig", "x.big", "out"});
  EXPECT_EQ(r.code, 1) << r.Output();
  EXPECT_NE(r.err.find("a.dat: is a symbolic link, not followed"), std::string::npos) << r.Output();
  EXPECT_EQ(ReadBytes(Path("out/b.dat")), ToBytes("b"));
  EXPECT_EQ(ReadBytes(outside + "theirs"), ToBytes("theirs"));
  struct stat st;
  ASSERT_EQ(::stat((outside + "theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_FALSE(std::filesystem::exists(outside + "nowhere.log"));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(Path("vestrak0.log"))));
}

}  // namespace
}  // namespace vestrak::testing
