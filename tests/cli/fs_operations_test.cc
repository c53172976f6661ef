// The command-line operations on a file system: -createfs, -l, -ld, -a, -a:N,
// -r, -ar, -e, -del, -fix, -depackfs and a script, checked on the bytes they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

// Every test calls CreateFs first; Archive and Listing then read back what the operations left, on
// disk and in the run's output.
class FsOperationsTest : public CliTest {
 protected:
  // A file system "fs" made by -createfs from src/: a.dat, b.dat, setplays.big
  // and t.fsh (hash text 0xaaaaaaaa).
  void CreateFs() {
    WriteBytes(Path("src/a.dat"), ToBytes("first a"));
    WriteBytes(Path("src/b.dat"), Bytes(700, 'b'));
    WriteBytes(Path("src/setplays.big"), ToBytes("plays"));
    // The hash text 0xaaaaaaaa is what the script test later expects to be retrieved from t.fsh
    // and stamped into its replacement.
    WriteBytes(Path("src/t.fsh"), MakeFsh("0xaaaaaaaa"));
    // The mask takes all four files, which the tests below expect in slot 1 in sorted order, a.dat
    // first and t.fsh last.
    RunResult r = Run({"-createfs", "fs", "src/*"});
    ASSERT_EQ(r.code, 0) << r.Output();
    ASSERT_TRUE(r.Completed()) << r.Output();
  }
  std::vector<BigFile> Archive(int slot) {
    char name[32];
    // %.2d pads the slot to two digits, so slot 1 reads fs/zdata_01.big and slot 3
    // fs/zdata_03.big; 32 bytes hold the name for any int slot.
    std::snprintf(name, sizeof name, "fs/zdata_%.2d.big", slot);
    return ParseBig(ReadBytes(Path(name)));
  }
  // The lines of a listing (those with the "NN    " form).
  static std::vector<std::string> Listing(const RunResult& r) {
    std::vector<std::string> lines;
    for (const std::string& l : r.lines) {
      // A listing line is longer than six bytes, starts with a digit and holds four blanks, as "01
      // a.dat"; output lines such as warnings, which start with blanks, are dropped. The cast
      // keeps isdigit defined for bytes above 127.
      if (l.size() > 6 && isdigit(static_cast<unsigned char>(l[0])) &&
          l.find("    ") != std::string::npos)
        lines.push_back(l);
    }
    return lines;
  }
};

TEST_F(FsOperationsTest, CreateFsBuildsAnIndexedFileSystemThatListsItself) {
  CreateFs();
  std::vector<BigFile> files = Archive(1);
  ASSERT_EQ(files.size(), 4u) << "a new file system starts in slot 1";
  EXPECT_EQ(files[0].name, "a.dat");
  EXPECT_EQ(files[3].name, "t.fsh");
  EXPECT_EQ(files[3].data, MakeFsh("0xaaaaaaaa")) << "fshhashing is off for -createfs";
  ExpectFatMatchesArchives("fs");
  // The expected size is written as 16 plus 8 for each of the four entries, 48 bytes.
  EXPECT_EQ(ReadBytes(Path("fs/zdata_01.bh")).size(), 16u + 8 * 4);
  EXPECT_TRUE(Leftovers().empty());

  RunResult l = Run({"-l", "fs"});
  EXPECT_EQ(Listing(l), (std::vector<std::string>{"01    a.dat", "01    b.dat",
                                                  "01    setplays.big", "01    t.fsh"}))
      << l.Output();
  // setplays.big carries the game pattern's size, which the listing does not apply.
  RunResult ld = Run({"-ld", "fs"});
  EXPECT_EQ(Listing(ld), (std::vector<std::string>{"01    setplays.big"})) << ld.Output();

  // With a file argument the listing goes only to that file, with CRLF line ends, and none of it
  // to the output.
  RunResult to_file = Run({"-l", "fs", "list.txt"});
  EXPECT_TRUE(Listing(to_file).empty());
  EXPECT_EQ(ReadBytes(Path("list.txt")),
            ToBytes("01    a.dat\r\n01    b.dat\r\n01    setplays.big\r\n01    t.fsh\r\n"));
}

// Each step works on what the one before left: n.dat must already be in slot 1 for the second -a
// to warn, and b.dat is extracted before it is deleted.
TEST_F(FsOperationsTest, EveryOperationKeepsFatInStepWithTheArchives) {
  CreateFs();
  const Bytes bh_before = ReadBytes(Path("fs/zdata_01.bh"));
  WriteBytes(Path("new/n.dat"), ToBytes("new file"));
  WriteBytes(Path("new/m.dat"), Bytes(5000, 'm'));
  WriteBytes(Path("repl/a.dat"), ToBytes("second a, longer than before"));
  WriteBytes(Path("repl/z.dat"), ToBytes("zed"));

  RunResult r = Run({"-a", "fs", "new/n.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(Archive(1).back().name, "n.dat");

  // -a:3 names a slot that does not exist yet, so zdata_03.big is created; -c stores the entry
  // compressed, starting 10 FB, while its fat record keeps the 5000-byte size with compression 1.
  r = Run({"-a:3", "fs", "new/m.dat", "-c"});
  EXPECT_TRUE(r.Has("     (File will be created: zdata_03.big)")) << r.Output();
  std::vector<BigFile> three = Archive(3);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].data[0], 0x10);
  EXPECT_EQ(three[0].data[1], 0xFB);
  FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
  EXPECT_EQ(fat.records.back().size, 5000u);
  EXPECT_EQ(fat.records.back().compression, 1);

  // Adding a name that is already present is refused with a warning naming the archive that holds
  // it.
  r = Run({"-a", "fs", "new/n.dat"});
  EXPECT_TRUE(r.Has("     WARNING Error adding n.dat: file exists in zdata_01.big")) << r.Output();

  r = Run({"-r", "fs", "repl/a.dat"});
  EXPECT_EQ(Archive(1)[0].data, ReadBytes(Path("repl/a.dat"))) << r.Output();

  // -ar replaces the entries it finds and adds the rest; z.dat goes to zdata_03.big, the highest
  // slot so far, not to slot 1.
  r = Run({"-ar", "fs", "repl/*.dat"});
  EXPECT_TRUE(r.Has("     (File 'a.dat' found in zdata_01.big and will be replaced)"))
      << r.Output();
  EXPECT_TRUE(r.Has("     (File 'z.dat' will be added in zdata_03.big)")) << r.Output();
  EXPECT_EQ(Archive(3).back().data, ToBytes("zed"));

  const Bytes fat_before_extract = ReadBytes(Path("fs/fifa.fat"));
  r = Run({"-e", "fs", "b.dat", "out.dat"});
  EXPECT_EQ(ReadBytes(Path("out.dat")), Bytes(700, 'b')) << r.Output();
  // Extraction only reads, so fifa.fat must keep every byte.
  EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat_before_extract) << "-e writes no fifa.fat";

  r = Run({"-del", "fs", "b.dat"});
  // After b.dat is gone, slot 1 holds a.dat, setplays.big, t.fsh and n.dat: four entries, with
  // setplays.big moved up to index 1.
  std::vector<BigFile> one = Archive(1);
  ASSERT_EQ(one.size(), 4u) << r.Output();
  EXPECT_EQ(one[1].name, "setplays.big");
  EXPECT_NE(ReadBytes(Path("fs/zdata_01.bh")), bh_before);

  // A second delete of the same name finds nothing and warns instead of failing.
  r = Run({"-del", "fs", "b.dat"});
  EXPECT_TRUE(r.Has("     WARNING Error deleting 'b.dat': no such file found in bigs"))
      << r.Output();

  ExpectFatMatchesArchives("fs");
  // Only setplays.big may differ from the fat, as right after -createfs.
  EXPECT_EQ(Listing(Run({"-ld", "fs"})), (std::vector<std::string>{"01    setplays.big"}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FsOperationsTest, FixRebuildsFatAndHeadersFromTheArchives) {
  CreateFs();
  const Bytes good_fat = ReadBytes(Path("fs/fifa.fat"));
  const Bytes good_bh = ReadBytes(Path("fs/zdata_01.bh"));
  // A stale fat, one record dropped and a.dat's size set to 1, plus a missing bh file; -ld then
  // reports three entries where it reported one.
  FatImage stale = ParseFat(good_fat);
  stale.records.pop_back();
  stale.records[0].size = 1;
  WriteBytes(Path("fs/fifa.fat"), MakeFat(stale));
  std::filesystem::remove(Path("fs/zdata_01.bh"));
  EXPECT_EQ(Listing(Run({"-ld", "fs"})),
            (std::vector<std::string>{"01    a.dat", "01    setplays.big", "01    t.fsh"}));

  // -fix must rebuild both files byte for byte as -createfs wrote them.
  RunResult r = Run({"-fix", "fs"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), good_fat);
  EXPECT_EQ(ReadBytes(Path("fs/zdata_01.bh")), good_bh);

  // A folder without fifa.fat is fatal, and the run does not complete.
  r = Run({"-fix", "nowhere"});
  EXPECT_TRUE(r.HasLike("     FATAL ", Printed("nowhere/: fifa.fat not found"))) << r.Output();
  EXPECT_FALSE(r.Completed());
}

TEST_F(FsOperationsTest, DepackFsWritesEveryEntryFlat) {
  CreateFs();
  // out/deep does not exist: the run warns, creates it and writes each entry under its own name
  // directly in it.
  RunResult r = Run({"-depackfs", "fs", "out/deep"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(
      r.HasLike("     WARNING Directory ", Printed("deep/ does not exist. Trying to create")))
      << r.Output();
  EXPECT_EQ(ReadBytes(Path("out/deep/a.dat")), ToBytes("first a"));
  EXPECT_EQ(ReadBytes(Path("out/deep/t.fsh")), MakeFsh("0xaaaaaaaa"));
  EXPECT_EQ(ReadBytes(Path("out/deep/setplays.big")), ToBytes("plays"));
}

TEST_F(FsOperationsTest, ScriptReplacingATextureKeepsItsHashTextAndTheIndex) {
  CreateFs();
  const Bytes texture = MakeFsh("0xbbbbbbbb", 0x55);
  WriteBytes(Path("mods/t.fsh"), texture);
  WriteBytes(Path("mods/kit.fsh"), MakeFsh("0xcccccccc"));
  // The script uses CRLF line ends, a backslash path, [slash] in an entry name, which becomes
  // data/kit.fsh, and |c, which stores that entry compressed.
  WriteBytes(Path("replace.txt"), ToBytes("mountfs fs\r\n-r t.fsh, mods\\t.fsh\r\n"
                                          "-a data[slash]kit.fsh|c, mods/kit.fsh\r\n"));
  RunResult r = Run({"replace.txt"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has("     (t.fsh: hash retrieved 0xaaaaaaaa)")) << r.Output();

  std::vector<BigFile> files = Archive(1);
  ASSERT_EQ(files.size(), 5u) << r.Output();
  // Byte 30 is checked against the 0x55 given to MakeFsh for the new texture, so the old bytes
  // cannot pass.
  EXPECT_EQ(files[3].data[30], 0x55) << "the new texture";
  EXPECT_EQ(FshHash(files[3].data), "0xaaaaaaaa") << "with the old one's hash text";
  EXPECT_EQ(files[4].name, "data/kit.fsh");
  EXPECT_EQ(files[4].data[1], 0xFB) << "stored compressed";
  EXPECT_EQ(ReadBytes(Path("mods/t.fsh")), texture) << "the user's file is never written";
  ExpectFatMatchesArchives("fs");
  EXPECT_EQ(Listing(Run({"-ld", "fs"})), (std::vector<std::string>{"01    setplays.big"}));
  EXPECT_TRUE(Leftovers().empty());
}

// A texture cannot take over the hash text of an entry that is no texture: that
// task fails as a task, the others are applied.
TEST_F(FsOperationsTest, ReplacingAnEntryThatIsNoTextureByATextureIsATaskError) {
  // The first task fails and the second still applies; the run's exit code stays 0 and a.dat keeps
  // its old content.
  CreateFs();
  WriteBytes(Path("mods/new.fsh"), MakeFsh("0xbbbbbbbb"));
  WriteBytes(Path("mods/b.dat"), ToBytes("new b"));
  WriteBytes(Path("mod.txt"),
             ToBytes("mountfs fs\r\n-r a.dat, mods/new.fsh\r\n-r b.dat, mods/b.dat\r\n"));
  RunResult r = Run({"mod.txt"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(
      r.HasLike("     WARNING Error replacing a.dat by new.fsh: its hash text cannot be "
                "taken over (",
                "task skipped: replace it with fshhashing off or random_only"))
      << r.Output();
  std::vector<BigFile> files = Archive(1);
  ASSERT_EQ(files.size(), 4u) << r.Output();
  EXPECT_EQ(files[0].data, ToBytes("first a"));
  EXPECT_EQ(files[1].data, ToBytes("new b"));
  ExpectFatMatchesArchives("fs");
  EXPECT_TRUE(Leftovers().empty());
}

// An archive stored compressed is written only when the run changes it: then it
// is decompressed, changed and compressed again, as the dry run's plan says.
TEST_F(FsOperationsTest, ArchiveStoredCompressedIsWrittenOnlyWhenTheRunChangesIt) {
  using std::filesystem::perms;
  CreateFs();
  WriteBytes(Path("new/n.dat"), Bytes(3000, 'n'));
  ASSERT_EQ(Run({"-a:2", "fs", "new/n.dat"}).code, 0);
  // The whole archive is compressed, so its second byte is FB; removing owner write lets the test
  // see that a run leaving it alone does not touch it or its attribute.
  ASSERT_EQ(Run({"-compress", "fs/zdata_02.big"}).code, 0);
  const Bytes packed = ReadBytes(Path("fs/zdata_02.big"));
  ASSERT_EQ(packed.at(1), 0xFB);
  std::filesystem::permissions(Path("fs/zdata_02.big"), perms::owner_write,
                               std::filesystem::perm_options::remove);

  WriteBytes(Path("repl/a.dat"), ToBytes("replaced a"));
  RunResult r = Run({"-r", "fs", "repl/a.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(Archive(1)[0].data, ToBytes("replaced a"));
  EXPECT_EQ(ReadBytes(Path("fs/zdata_02.big")), packed) << "an archive the run leaves alone";
  EXPECT_EQ(std::filesystem::status(Path("fs/zdata_02.big")).permissions() & perms::owner_write,
            perms::none)
      << "keeps its read-only attribute";

  WriteBytes(Path("repl/n.dat"), Bytes(2000, 'm'));
  // The dry run only reports: the line for zdata_02.big must end with the text in said, which
  // describes decompressing, writing in place and compressing again.
  RunResult plan = Run({"--dry-run", "-r", "fs", "repl/n.dat"});
  const std::string said =
      " bytes after, stored compressed: decompressed, written in place, then compressed again";
  EXPECT_TRUE(std::any_of(plan.lines.begin(), plan.lines.end(), [&](const std::string& line) {
    return line.find("zdata_02.big: ") != std::string::npos && line.ends_with(said);
  })) << plan.Output();
  // The real run then rewrites zdata_02.big, which is compressed again, and extracting n.dat gives
  // back its 2000 new bytes.
  r = Run({"-r", "fs", "repl/n.dat"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(ReadBytes(Path("fs/zdata_02.big")).at(1), 0xFB) << "compressed again";
  ASSERT_EQ(Run({"-e", "fs", "n.dat", "out.dat"}).code, 0);
  EXPECT_EQ(ReadBytes(Path("out.dat")), Bytes(2000, 'm'));
}

TEST_F(FsOperationsTest, DamagedFatEndsTheRunAndChangesNothing) {
  CreateFs();
  Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  // Forty bytes end inside the archive names, so the fat cannot be read.
  fat.resize(40);  // cut inside the archive names
  WriteBytes(Path("fs/fifa.fat"), fat);
  const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
  WriteBytes(Path("new/n.dat"), ToBytes("n"));
  // Each of -a, -fix and -del must exit 1, name fifa.fat on stderr and leave both the fat and the
  // archive as they were.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", "fs", "new/n.dat"},
                                               {"-fix", "fs"},
                                               {"-del", "fs", "a.dat"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 1) << args[0] << "\n" << r.Output();
    EXPECT_NE(r.err.find("fifa.fat"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat);
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), archive);
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FsOperationsTest, DamagedArchiveIsReportedAndTheRunGoesOn) {
  CreateFs();
  WriteBytes(Path("new/n.dat"), ToBytes("n"));
  ASSERT_EQ(Run({"-a:2", "fs", "new/n.dat"}).code, 0);
  Bytes two = ReadBytes(Path("fs/zdata_02.big"));
  // A wrong first byte makes zdata_02.big unreadable; the run still replaces a.dat in slot 1 and
  // only warns about slot 2.
  two[0] = 'X';
  WriteBytes(Path("fs/zdata_02.big"), two);
  WriteBytes(Path("repl/a.dat"), ToBytes("replaced"));

  RunResult r = Run({"-r", "fs", "repl/a.dat"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.HasLike("     WARNING Error opening zdata_02.big: ", "")) << r.Output();
  EXPECT_EQ(Archive(1)[0].data, ToBytes("replaced"));
  EXPECT_EQ(ReadBytes(Path("fs/zdata_02.big")), two);
  // The archive that cannot be read keeps its record, so its file stays in the game.
  EXPECT_TRUE(
      r.HasLike("     WARNING zdata_02.big could not be opened: fifa.fat keeps its records "
                "(1) as they were",
                ""))
      << r.Output();
  // Five records: the four of slot 1 and n.dat's record of the unreadable slot 2, kept.
  EXPECT_EQ(ParseFat(ReadBytes(Path("fs/fifa.fat"))).records.size(), 5u);
}

TEST_F(FsOperationsTest, ArchiveWithAnImpossibleEntryCountIsLeftAsItIs) {
  CreateFs();
  const Bytes original = ReadBytes(Path("fs/zdata_01.big"));
  WriteBytes(Path("new/n.dat"), ToBytes("n"));
  const struct {
    std::vector<uint8_t> count;  // the big-endian field
    std::string said;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, "entry count -1 is impossible (the field's top bit is set)"},
      {{0x80, 0, 0, 0}, "entry count -2147483648 is impossible (the field's top bit is set)"},
      {{0, 0, 0x10, 0}, "entry count 4096 is impossible: the "},
  };
  for (const auto& c : cases) {
    Bytes damaged = original;
    // Bytes 8 to 11 hold the big-endian entry count: FF FF FF FF reads as -1 and 80 00 00 00 as
    // -2147483648 once signed, while 00 00 10 00 is 4096, too many for the archive.
    std::copy(c.count.begin(), c.count.end(), damaged.begin() + 8);
    WriteBytes(Path("fs/zdata_01.big"), damaged);
    const std::string why = "zdata_01.big: " + c.said;
    // -ar on the archive alone, and on the file system with zdata_01.big as target.
    RunResult r = Run({"-ar", "fs/zdata_01.big", "new/n.dat"});
    EXPECT_TRUE(r.HasLike("     FATAL Error opening ", "")) << r.Output();
    EXPECT_NE(r.out.find(why), std::string::npos) << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), damaged) << c.said;

    r = Run({"-ar:1", "fs", "new/n.dat"});
    EXPECT_TRUE(r.HasLike("     WARNING Error opening zdata_01.big: ", "")) << r.Output();
    EXPECT_NE(r.out.find(why), std::string::npos) << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), damaged) << c.said;
  }
  // Neither the failed opens nor the warnings may leave temporary files behind.
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace vestrak::testing
