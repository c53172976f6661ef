// The command-line operations on one BIG archive, and the codec operations.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "support/corpus_dir.h"

namespace vestrak::testing {
namespace {

using BigOperationsTest = CliTest;

// Collects the entry names in archive order so whole orderings compare as one vector.
std::vector<std::string> Names(const std::vector<BigFile>& files) {
  std::vector<std::string> names;
  for (const BigFile& f : files) names.push_back(f.name);
  return names;
}

// One archive goes through every operation in turn; each step relies on the entries and contents
// the previous steps left.
TEST_F(BigOperationsTest, EveryOperationOnOneArchive) {
  WriteBytes(Path("src/one.dat"), ToBytes("one"));
  WriteBytes(Path("src/two.dat"), Bytes(300, '2'));
  // The glob reaches the program quoted, so the program expands it itself.
  RunResult r = Run({"-createbig", "x.big", "src/*.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(Names(ParseBig(ReadBytes(Path("x.big")))),
            (std::vector<std::string>{"one.dat", "two.dat"}));
  // Building a lone archive must leave no fifa.fat behind.
  EXPECT_FALSE(std::filesystem::exists(Path("fifa.fat")));

  r = Run({"-l", "x.big"});
  EXPECT_TRUE(r.Has("one.dat") && r.Has("two.dat")) << r.Output();

  WriteBytes(Path("more/three.dat"), Bytes(4000, '3'));
  WriteBytes(Path("more/one.dat"), ToBytes("ONE, longer"));
  // The added entry goes to the end, index 2 below.
  r = Run({"-a", "x.big", "more/three.dat", "-c"});
  r = Run({"-r", "x.big", "more/one.dat", "x", "-c"});  // "-c" counts in position 5 too
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("x.big")));
  ASSERT_EQ(files.size(), 3u) << r.Output();
  // Replacing one.dat keeps it at index 0.
  EXPECT_EQ(files[0].data[0], 0x10) << "replaced compressed";
  EXPECT_EQ(files[2].name, "three.dat");
  EXPECT_EQ(files[2].data[1], 0xFB) << "added compressed";

  WriteBytes(Path("more/two.dat"), ToBytes("two again"));
  WriteBytes(Path("more/four.dat"), ToBytes("four"));
  // Without "-c" the replacements are stored as given, so one.dat loses the compressed form it got
  // from "-r".
  r = Run({"-ar", "x.big", "more/*.dat"});
  EXPECT_TRUE(r.HasLike("     (File 'two.dat' will be replaced in ", "x.big)")) << r.Output();
  files = ParseBig(ReadBytes(Path("x.big")));
  EXPECT_EQ(files[1].data, ToBytes("two again"));
  EXPECT_EQ(files[0].data, ToBytes("ONE, longer")) << "one.dat replaced by -ar, uncompressed";
  EXPECT_TRUE(r.HasLike("     (File 'four.dat' will be added in ", "x.big)")) << r.Output();

  r = Run({"-e", "x.big", "two.dat", "got.dat"});
  EXPECT_EQ(ReadBytes(Path("got.dat")), ToBytes("two again")) << r.Output();

  // Deleting the first entry leaves the others in their former order.
  r = Run({"-del", "x.big", "one.dat"});
  EXPECT_EQ(Names(ParseBig(ReadBytes(Path("x.big")))),
            (std::vector<std::string>{"two.dat", "three.dat", "four.dat"}))
      << r.Output();

  r = Run({"-depackbig", "x.big", "out"});
  EXPECT_EQ(ReadBytes(Path("out/two.dat")), ToBytes("two again")) << r.Output();

  // Kept so makeover is checked entry by entry: it may only repack, leaving a size that is a
  // multiple of 256, the same data and no "~" temporary file.
  const std::vector<BigFile> before = ParseBig(ReadBytes(Path("x.big")));
  r = Run({"-makeover", "x.big"});
  const Bytes packed = ReadBytes(Path("x.big"));
  EXPECT_EQ(packed.size() % 256, 0u) << r.Output();
  const std::vector<BigFile> after = ParseBig(packed);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].data, before[i].data);
  EXPECT_TRUE(Leftovers().empty());
}

// For archives written by other programs, listing must name every entry, and adding one must keep
// every earlier name and data in place with the new entry last.
TEST_F(BigOperationsTest, ArchivesOfOtherProgramsKeepEveryEntry) {
  VESTRAK_REQUIRE_CORPUS();
  for (const char* name : {"libbig_test.big", "opensage_test.big", "unvivtool_car_out.viv"}) {
    SCOPED_TRACE(name);
    const Bytes original = ReadBytes(testing::CorpusFile(std::string("big/") + name));
    WriteBytes(Path("c.big"), original);
    std::vector<BigFile> entries;
    // Entries of these archives are not 256-aligned; read them with their own offsets.
    const uint32_t count = detail::GetBe32(original, 8);
    size_t at = 16;
    for (uint32_t i = 0; i < count; ++i) {
      // Each table record is offset and size, both big-endian, then the name up to a zero byte;
      // the next record starts just after that byte.
      uint32_t offset = detail::GetBe32(original, at), size = detail::GetBe32(original, at + 4);
      size_t end = std::find(original.begin() + at + 8, original.end(), 0) - original.begin();
      entries.push_back({std::string(original.begin() + at + 8, original.begin() + end),
                         Bytes(original.begin() + offset, original.begin() + offset + size)});
      at = end + 1;
    }
    RunResult r = Run({"-l", "c.big"});
    for (const BigFile& e : entries) EXPECT_TRUE(r.Has(e.name)) << e.name << r.Output();

    WriteBytes(Path("extra.bin"), ToBytes("extra"));
    r = Run({"-a", "c.big", "extra.bin"});
    std::vector<BigFile> now = ParseBig(ReadBytes(Path("c.big")));
    ASSERT_EQ(now.size(), entries.size() + 1) << r.Output();
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(now[i].name, entries[i].name);
      EXPECT_EQ(now[i].data, entries[i].data);
    }
    EXPECT_EQ(now.back().data, ToBytes("extra"));
  }
}

// Control bytes in a name appear escaped on the console but exactly as stored in the log and in a
// list file, with CRLF line ends.
TEST_F(BigOperationsTest, ListingShowsControlBytesEscapedAndWritesThemExactly) {
  // ESC [ 2 J would clear the user's screen, BEL ring the terminal's bell.
  const std::string name = "clear\x1B[2J\x07.dat";
  WriteBytes(Path("x.big"), MakeBig({{name, ToBytes("data")}, {"plain.dat", ToBytes("p")}}));
  RunResult r = Run({"-l", "x.big"});
  EXPECT_TRUE(r.Has("clear\\x1B[2J\\x07.dat") && r.Has("plain.dat")) << r.Output();
  // Searches the raw output, not lines, so neither byte may appear anywhere.
  EXPECT_EQ(r.out.find_first_of("\x1B\x07"), std::string::npos) << r.Output();
  const Bytes log = ReadBytes(Path("vestrak0.log"));
  EXPECT_NE(std::string(log.begin(), log.end()).find("\r\n" + name + "\r\nplain.dat\r\n"),
            std::string::npos);

  // A third argument writes the listing to that file.
  r = Run({"-l", "x.big", "list.txt"});
  EXPECT_EQ(ReadBytes(Path("list.txt")), ToBytes(name + "\r\nplain.dat\r\n")) << r.Output();
}

// A target that exists neither as a directory nor as a file ends every changing and extracting
// operation in a fatal error with exit code 2 and no statistics line.
TEST_F(BigOperationsTest, TargetThatIsNeitherFileSystemNorArchiveIsRefused) {
  for (const char* op : {"-a", "-r", "-ar", "-e", "-del"}) {
    RunResult r = Run({op, "nothing", "x", "y"});
    EXPECT_TRUE(r.HasLike("     FATAL Nothing found at ", "nothing")) << op << r.Output();
    EXPECT_FALSE(r.Completed());
    EXPECT_EQ(r.code, 2) << op;  // a failure, no longer reported as success
  }
}

TEST_F(BigOperationsTest, CompressAndDecompressInPlace) {
  const Bytes plain(2000, 'q');
  WriteBytes(Path("d/a.fsh"), plain);
  WriteBytes(Path("d/b.FSH"), ToBytes("bbbbbbbbbbbbbbbbbbbbbbbb"));
  WriteBytes(Path("d/c.dat"), plain);
  // "*.fsh" also matches b.FSH, so the match ignores case, and c.dat stays as it was.
  RunResult r = Run({"-compress", "d/*.fsh"});
  EXPECT_TRUE(r.Has("     (Compressing a.fsh)") && r.Has("     (Compressing b.FSH)")) << r.Output();
  EXPECT_EQ(ReadBytes(Path("d/a.fsh"))[1], 0xFB);
  EXPECT_EQ(ReadBytes(Path("d/c.dat")), plain);
  r = Run({"-decompress", "d/a.fsh"});
  EXPECT_EQ(ReadBytes(Path("d/a.fsh")), plain) << r.Output();
}

// An archive stored compressed as a whole must be readable by listing, depacking and extraction
// while the file stays byte for byte the same, and its owner-write permission stays removed.
TEST_F(BigOperationsTest, ReadingAnArchiveStoredCompressedWritesNothing) {
  WriteBytes(Path("x.big"), MakeBig({{"one.dat", ToBytes("one")}, {"two.dat", Bytes(300, '2')}}));
  ASSERT_EQ(Run({"-compress", "x.big"}).code, 0);
  const Bytes stored = ReadBytes(Path("x.big"));
  ASSERT_EQ(stored[1], 0xFB);
  std::filesystem::permissions(Path("x.big"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  RunResult r = Run({"-l", "x.big"});
  EXPECT_TRUE(r.Has("one.dat") && r.Has("two.dat")) << r.Output();
  r = Run({"-depackbig", "x.big", "out"});
  EXPECT_EQ(ReadBytes(Path("out/two.dat")), Bytes(300, '2')) << r.Output();
  r = Run({"-e", "x.big", "one.dat", "one.out"});
  EXPECT_EQ(ReadBytes(Path("one.out")), ToBytes("one")) << r.Output();

  EXPECT_EQ(ReadBytes(Path("x.big")), stored);
  EXPECT_EQ(
      std::filesystem::status(Path("x.big")).permissions() & std::filesystem::perms::owner_write,
      std::filesystem::perms::none);
}

TEST_F(BigOperationsTest, UsageWithoutArgumentsAndUnknownOptionsRunAsScripts) {
  // Without arguments the program prints usage and exits 1.
  RunResult r = Run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.Has("Please specify a script file") && r.Has("Usage")) << r.Output();
  // An unknown option is taken as a script name: a missing file only warns, and the run completes
  // with 0.
  r = Run({"-L"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.HasLike("     WARNING File not found: ", "-L")) << r.Output();
  EXPECT_TRUE(r.Completed());
}

}  // namespace
}  // namespace vestrak::testing
