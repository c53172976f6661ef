// --verify on a small file system and a BIG archive: each kind of damage named
// once, nothing written; and the warning -fix gives for a damaged archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

// "compress" as compressed data: a literal run of 8 bytes and the end command.
const Bytes kPacked = {0x10, 0xFB, 0, 0, 8, 0xE1, 'c', 'o', 'm', 'p', 'r', 'e', 's', 's', 0xFC};

// Each test builds its own fs/ with these helpers, runs the program through Run, and reads the
// exit code and printed lines from the RunResult.
class VerifyTest : public CliTest {
 protected:
  // fs/: fifa.fat naming zdata_00..02; zdata_01.big with a raw entry, a
  // compressed one, a texture and setplays.big (a game-pattern name); fifa.fat
  // and the .bh file as -fix writes them.
  void MakeFs() {
    // Three archive names go into fifa.fat, but only zdata_01.big is written, so the summary of a
    // clean run counts 1 archive.
    WriteBytes(Path("fs/fifa.fat"), MakeFat(DefaultFatNames(3)));
    // The entries land at 256, 512, 768 and 1024 (kDataOf), and their names' lengths fix the
    // record offsets RecordAt computes, so a change here means changing both.
    WriteBytes(Path("fs/zdata_01.big"), MakeBig({{"a.dat", ToBytes("first a")},
                                                 {"m.dat", kPacked},
                                                 {"t.fsh", MakeFsh("0xaaaaaaaa")},
                                                 {"setplays.big", Bytes(300, 'p')}}));
    // -fix makes fifa.fat and zdata_01.bh agree with the archive, so an untouched fs/ verifies
    // with 0 problems and each damage case differs from it in one known way.
    RunResult r = Run({"-fix", "fs"});
    ASSERT_EQ(r.code, 0) << r.Output();
  }
  // Every file below fs/ with its bytes.
  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> files;
    // Directories are kept with empty contents, so a directory created or removed also changes the
    // map; with full paths as keys, comparing two snapshots catches any write, new file or
    // deletion.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path("fs"))) {
      files[e.path().string()] = e.is_regular_file() ? ReadBytes(e.path().string()) : Bytes();
    }
    return files;
  }
  // The PROBLEM and NOTE lines' kinds, in order.
  static std::vector<std::string> Kinds(const RunResult& r) {
    std::vector<std::string> kinds;
    for (const std::string& line : r.lines) {
      // Each line is tested against both prefixes; rfind(prefix, 0) == 0 is a starts-with test
      // that looks only at position 0.
      for (const char* prefix : {"  PROBLEM ", "  NOTE "}) {
        if (line.rfind(prefix, 0) == 0) {
          const size_t start = std::string(prefix).size();
          // The kind runs from just past the prefix up to the first colon: "  PROBLEM bad-fat:
          // fifa.fat cannot be read" gives "bad-fat"; a line without a colon yields its whole
          // remainder, since find returns npos and substr clips the length.
          kinds.push_back(line.substr(start, line.find(':') - start));
        }
      }
    }
    return kinds;
  }
  // Overwrites bytes in place and keeps the file's size; at plus the patch's size must lie inside
  // the file.
  void Patch(const std::string& name, size_t at, const Bytes& bytes) {
    Bytes data = ReadBytes(Path(name));
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    WriteBytes(Path(name), data);
  }
  // Passing fifa.fat through ParseFat and MakeFat keeps the table well formed, so only the field
  // the callback changes differs from what -fix wrote.
  void ChangeFat(const std::function<void(FatImage&)>& change) {
    FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
    change(fat);
    WriteBytes(Path("fs/fifa.fat"), MakeFat(fat));
  }
};

// Offset of entry i's directory record in zdata_01.big of MakeFs.
size_t RecordAt(int i) {
  // Each record takes 9 bytes plus its name after a 16-byte start: a.dat, m.dat and t.fsh have 5
  // characters and setplays.big has 12, so RecordAt(3) is 16 + 3 * 14 = 58.
  const size_t lengths[] = {9 + 5, 9 + 5, 9 + 5, 9 + 12};
  size_t at = 16;
  for (int k = 0; k < i; ++k) at += lengths[k];
  return at;
}
// The damage cases and the expected messages use these offsets, such as 768 for t.fsh.
constexpr size_t kDataOf[] = {256, 512, 768, 1024};  // where MakeBig put each entry

TEST_F(VerifyTest, WholeFileSystemPassesAndTellsWhatItChecked) {
  MakeFs();
  RunResult r = Run({"--verify", "fs"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has("4 entries in 1 archive checked, 0 problems")) << r.Output();
  EXPECT_TRUE(r.Completed());

  // Pointing at the archive itself gives the same summary as pointing at its folder.
  r = Run({"--verify", "fs/zdata_01.big"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has("4 entries in 1 archive checked, 0 problems")) << r.Output();

  // A path that does not exist ends in a FATAL line that shows the path the way Printed formats
  // it.
  r = Run({"--verify", "nowhere"});
  EXPECT_TRUE(r.HasLike("     FATAL Nothing found at ", Printed("nowhere"))) << r.Output();

  // A script of that name still runs as a script.
  WriteBytes(Path("--verify"), ToBytes("trace a script called --verify\r\n"));
  // Once a file named --verify exists, the same arguments run it as a script: its trace text is
  // printed and no Verifying line appears.
  r = Run({"--verify", "fs"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_NE(r.out.find("a script called --verify"), std::string::npos) << r.Output();
  EXPECT_FALSE(r.HasLike("Verifying ", "")) << r.Output();
}

TEST_F(VerifyTest, EachKindOfDamageIsNamedAndNothingIsWritten) {
  const std::string big = "fs/zdata_01.big";
  // Each case names its damage and applies it to a fresh fs/, then lists the kinds --verify must
  // print, in order.
  const struct {
    const char* name;
    std::function<void()> damage;
    std::vector<std::string> kinds;  // the lines' kinds, in order
    const char* says;                // a part of the first line
  } kCases[] = {
      {"archive cut inside its last entry",
       [&] { std::filesystem::resize_file(Path(big), kDataOf[3] + 100); },
       {"truncated-archive"},
       "zdata_01.big: the file is cut short: it ends at byte 1124, but entry 3 \"setplays.big\""},
      {"entry placed past the end",
       [&] {
         // A record's first four bytes are its offset, high byte first: 0, 1, 0, 0 is 65536, past
         // the 1536-byte file, and the .bh file still holds the old directory, so bh-differs
         // follows.
         Patch(big, RecordAt(0), {0, 1, 0, 0});
       },
       {"entry-outside-file", "bh-differs"},
       "entry 0 \"a.dat\" lies outside the file (offset 65536, size 7; the file has 1536 bytes)"},
      {"entries sharing their data",
       [&] {
         // 0x0300 is 768, where t.fsh's data starts (kDataOf[2]), so setplays.big now shares
         // t.fsh's bytes, and the .bh file again no longer matches.
         Patch(big, RecordAt(3), {0, 0, 0x03, 0x00});
       },
       {"overlapping-entries", "bh-differs"},
       "entry 3 \"setplays.big\" (offset 768, size 300) overlaps entry 2 \"t.fsh\""},
      {"wrong magic",
       [&] { Patch(big, 0, ToBytes("BIGX")); },
       {"bad-directory"},
       "zdata_01.big: not a BIG archive"},
      {"directory cut short",
       [&] { std::filesystem::resize_file(Path(big), 60); },
       {"bad-directory"},
       "directory runs past the end of the file"},
      {"compressed data that does not decode",
       [&] {
         // Byte 5 is the stream's first command, the 0xE1 literal run; 0x00, 0x00 makes it a short
         // copy of 3 bytes at distance 1 with no literals, which at output position 0 reaches
         // before the start.
         Patch(big, kDataOf[1] + 5, {0x00, 0x00});
       },
       {"undecodable-entry"},
       "entry 1 \"m.dat\": its compressed data does not decode (a copy reaches before the start "
       "of the output)"},
      {"compressed data of another size than declared",
       [&] {
         // Byte 4 is the low byte of the three-byte declared size, so the header now declares 9
         // while the commands still produce 8.
         Patch(big, kDataOf[1] + 4, {9});
         // fifa.fat gets the same 9, so the record agrees with the header and wrong-decoded-size
         // is the only kind expected.
         ChangeFat([](FatImage& fat) { fat.records[1].size = 9; });
       },
       {"wrong-decoded-size"},
       "entry 1 \"m.dat\": its compressed data decodes to 8 bytes, but its header declares 9"},
      {"record with another size",
       [&] { ChangeFat([](FatImage& fat) { fat.records[0].size = 8; }); },
       {"record-disagrees"},
       "entry 0 \"a.dat\": fifa.fat records size 8, -fix writes 7"},
      {"record without the game pattern's size",
       [&] { ChangeFat([](FatImage& fat) { fat.records[3].size = 300; }); },
       {"record-disagrees"},
       "fifa.fat records size 300, -fix writes 18591 (the fifa06 game pattern)"},
      {"record with the wrong compressed flag",
       [&] { ChangeFat([](FatImage& fat) { fat.records[1].compression = 0; }); },
       {"record-disagrees"},
       "entry 1 \"m.dat\": fifa.fat records it not compressed, -fix writes compressed"},
      {"record naming another archive",
       [&] { ChangeFat([](FatImage& fat) { fat.records[2].archive = 2; }); },
       {"record-disagrees"},
       "entry 2 \"t.fsh\": fifa.fat puts it in zdata_02.big"},
      {"record with another name's hash",
       [&] { ChangeFat([](FatImage& fat) { fat.records[0].hash ^= 1; }); },
       {"record-disagrees"},
       "entry 0 \"a.dat\": the record at its place in fifa.fat carries the hash"},
      {"record without entry",
       [&] {
         ChangeFat([](FatImage& fat) {
           // A fifth record, reported as record 4, for the name "gone", which no entry of the
           // archive carries.
           fat.records.push_back({TestNameHash("gone"), 4, 1, 1, 0});
         });
       },
       {"record-without-entry"},
       "record 4 (hash 0x"},
      {"records of an archive that is not there",
       [&] {
         ChangeFat([](FatImage& fat) {
           // The same record with 2 in place of 1 points at zdata_02.big, which MakeFs never
           // writes, so the problem is reported against that archive rather than one record.
           fat.records.push_back({TestNameHash("gone"), 0, 1, 2, 0});
         });
       },
       {"record-without-entry"},
       "zdata_02.big: fifa.fat has 1 record for zdata_02.big, which is not in the folder"},
      {"entry without record",
       [&] { ChangeFat([](FatImage& fat) { fat.records.erase(fat.records.begin() + 1); }); },
       {"entry-without-record"},
       "entry 1 \"m.dat\": fifa.fat has no record for it"},
      {".bh file unlike the directory",
       [&] { Patch("fs/zdata_01.bh", 16 + 8 + 7, {0x77}); },
       {"bh-differs"},
       "zdata_01.bh differs from the archive's directory at entry 1 \"m.dat\""},
      {".bh file missing",
       [&] { std::filesystem::remove(Path("fs/zdata_01.bh")); },
       {"bh-differs"},
       "zdata_01.bh is missing"},
      {"fifa.fat unreadable",
       [&] { Patch("fs/fifa.fat", 0, ToBytes("XFAT")); },
       {"bad-fat"},
       "fifa.fat cannot be read: "},
      {"fifa.fat cut short",
       [&] {
         // Cutting 30 bytes off the end makes fifa.fat unreadable as a whole, and the expected
         // kinds show two entries losing their records.
         const uintmax_t size = std::filesystem::file_size(Path("fs/fifa.fat"));
         std::filesystem::resize_file(Path("fs/fifa.fat"), size - 30);
       },
       {"bad-fat", "entry-without-record", "entry-without-record"},
       "fifa.fat is cut short"},
      {"a run stopped while changing the file system",
       [&] { WriteBytes(Path("fs/fifa.fat.journal"), ToBytes("vestrak file-system journal\r\n")); },
       {"stopped-run"},
       "fifa.fat.journal is still there"},
      {"a run stopped while writing into the archive",
       [&] { WriteBytes(Path("fs/zdata_01.big.undo"), ToBytes("VTKUNDO1")); },
       {"stopped-run"},
       "zdata_01.big: an earlier run stopped while it wrote into this archive"},
  };
  // Every case starts from a new fs/, so damage from one case never carries into the next.
  for (const auto& c : kCases) {
    std::filesystem::remove_all(Path("fs"));
    MakeFs();
    c.damage();
    // The snapshot is taken after the damage, so the comparison below shows only what --verify
    // itself wrote, created or removed.
    const std::map<std::string, Bytes> before = Snapshot();
    RunResult r = Run({"--verify", "fs"});
    // Exit code 2 marks a run that found problems, while clean runs and runs with notes only exit
    // with 0.
    EXPECT_EQ(r.code, 2) << c.name << "\n" << r.Output();
    // Comparing the whole list proves that each damage is named once and brings no kinds beyond
    // those the case lists.
    EXPECT_EQ(Kinds(r), c.kinds) << c.name << "\n" << r.Output();
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.Output();
    EXPECT_TRUE(r.Completed()) << c.name;
    EXPECT_TRUE(Snapshot() == before) << c.name << ": --verify changed the file system";
  }
}

TEST_F(VerifyTest, TextureWithoutHashTextIsANoteNotAProblem) {
  Bytes texture = MakeFsh("0xaaaaaaaa");
  std::fill(texture.begin() + 44, texture.end(), 0);  // the text record holds no field
  WriteBytes(Path("fs/fifa.fat"), MakeFat(DefaultFatNames(2)));
  WriteBytes(Path("fs/zdata_01.big"), MakeBig({{"t.fsh", texture}}));
  // -fix runs first, so fifa.fat and the .bh file match and the blank text record is the only
  // thing left to report.
  ASSERT_EQ(Run({"-fix", "fs"}).code, 0);
  RunResult r = Run({"--verify", "fs"});
  // A note alone keeps the exit code at 0, and the summary counts it apart from problems, with
  // "entry" in the singular.
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(Kinds(r), std::vector<std::string>{"texture-without-hash"}) << r.Output();
  EXPECT_TRUE(r.Has("1 entry in 1 archive checked, 0 problems, 1 note")) << r.Output();
}

TEST_F(VerifyTest, BigFileOnItsOwnIsCheckedWithoutAnIndex) {
  Bytes big = MakeBig({{"a.dat", ToBytes("first a")}, {"m.dat", kPacked}});
  // m.dat's stream starts at 512, as in MakeFs, so 512 + 5 is its first command byte past the
  // header.
  big[512 + 5] = 0;  // the literal run becomes a copy from before the start
  big[512 + 6] = 0;
  // one.big sits outside fs/ with no fifa.fat beside it, so only the archive's own directory and
  // data are checked.
  WriteBytes(Path("one.big"), big);
  RunResult r = Run({"--verify", "one.big"});
  EXPECT_EQ(r.code, 2) << r.Output();
  EXPECT_EQ(Kinds(r), std::vector<std::string>{"undecodable-entry"}) << r.Output();
  EXPECT_TRUE(r.Has("2 entries in 1 archive checked, 1 problem")) << r.Output();
  // The damaged archive is still byte for byte as written.
  EXPECT_EQ(ReadBytes(Path("one.big")), big);
}

TEST_F(VerifyTest, FixWarnsAboutADamagedArchiveAndStillWritesTheIndex) {
  MakeFs();
  // Kept to show that -fix rewrites the .bh file unchanged even though the archive is damaged.
  const Bytes whole_bh = ReadBytes(Path("fs/zdata_01.bh"));
  // 778 = 768 + 10 ends the file inside t.fsh's 155 stored bytes, so entries 2 and 3 lie past the
  // end, which the warning reports as entry 2 and 1 more.
  std::filesystem::resize_file(Path("fs/zdata_01.big"), kDataOf[2] + 10);
  RunResult r = Run({"-fix", "fs"});
  // The damage only draws a warning, and -fix still exits with 0.
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has(
      "     WARNING zdata_01.big is damaged: the file is cut short: it ends at byte 778, but "
      "entry 2 \"t.fsh\" (offset 768, size 155) and 1 more stored after it lie past that. -fix "
      "still writes fifa.fat and the .bh file from its directory as it stands; restore the "
      "archive from the game disc or a backup, then run -fix again"))
      << r.Output();
  EXPECT_TRUE(r.Completed());
  // What -fix writes is what it always wrote: the directory as it stands, the
  // entries past the end measured as stored.
  EXPECT_EQ(ReadBytes(Path("fs/zdata_01.bh")), whole_bh);
  const FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
  ASSERT_EQ(fat.records.size(), 4u);
  EXPECT_EQ(fat.records[2].hash, TestNameHash("t.fsh"));
  // 155 is t.fsh's size as stored in the directory, not the 10 bytes left in the file.
  EXPECT_EQ(fat.records[2].size, 155u);

  // A whole archive gets no warning.
  std::filesystem::remove_all(Path("fs"));
  MakeFs();
  // The same run on a fresh, whole fs/ must print no WARNING line.
  r = Run({"-fix", "fs"});
  EXPECT_FALSE(r.HasLike("     WARNING ", "")) << r.Output();
}

}  // namespace
}  // namespace vestrak::testing
