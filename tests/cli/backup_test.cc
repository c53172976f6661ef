// --backup <dir>: the restore package a run writes before it changes an archive,
// and restore.txt, which gives back every entry's bytes and an equal fifa.fat.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

// Helpers that read a file system through its fifa.fat and a folder byte for byte, so a test can
// compare the state before a mod with the state after its restore.
class BackupTest : public CliTest {
 protected:
  // Every entry of every archive fifa.fat names: "slot:name" -> bytes.
  std::map<std::string, Bytes> Entries(const std::string& fs) const {
    std::map<std::string, Bytes> entries;
    // Keyed by slot and name, so one name in two archives stays two entries; a slot whose archive
    // file is missing is skipped, and a name repeated inside one archive keeps only the last
    // copy's bytes.
    FatImage fat = ParseFat(ReadBytes(Path(fs + "/fifa.fat")));
    for (size_t slot = 0; slot < fat.names.size(); ++slot) {
      const std::string archive = Path(fs + "/" + fat.names[slot]);
      if (!std::filesystem::exists(archive)) continue;
      for (BigFile& file : ParseBig(ReadBytes(archive)))
        entries[std::to_string(slot) + ":" + file.name] = std::move(file.data);
    }
    return entries;
  }
  // fifa.fat's records as a set: name hash, archive, size, compressed state.
  std::vector<std::tuple<uint64_t, int, uint32_t, int>> FatSet(const std::string& fs) const {
    std::vector<std::tuple<uint64_t, int, uint32_t, int>> set;
    for (const FatRecord& r : ParseFat(ReadBytes(Path(fs + "/fifa.fat"))).records)
      set.emplace_back(r.hash, r.archive, r.size, r.compression);
    // Sorted so the records compare equal whatever their order in the file.
    std::sort(set.begin(), set.end());
    return set;
  }
  // Each .bh file holds 16 bytes and 8 per entry of its archive.
  void ExpectHeadersAgree(const std::string& fs) const {
    FatImage fat = ParseFat(ReadBytes(Path(fs + "/fifa.fat")));
    for (const std::string& name : fat.names) {
      const std::string archive = Path(fs + "/" + name);
      if (!std::filesystem::exists(archive)) continue;
      // Drops the four-character ".big" and appends ".bh"; an archive of 3 entries expects a
      // header of 16 + 24 = 40 bytes.
      std::string header = archive.substr(0, archive.size() - 4) + ".bh";
      EXPECT_EQ(ReadBytes(header).size(), 16 + 8 * ParseBig(ReadBytes(archive)).size()) << name;
    }
  }
  // Every file below folder, by its path relative to it, with its bytes.
  std::map<std::string, Bytes> Tree(const std::string& folder) const {
    std::map<std::string, Bytes> files;
    // Relative generic paths give forward-slash keys, so two trees compare by content and place
    // only.
    for (const auto& item : std::filesystem::recursive_directory_iterator(Path(folder))) {
      if (!item.is_regular_file()) continue;
      files[std::filesystem::relative(item.path(), Path(folder)).generic_string()] =
          ReadBytes(item.path().string());
    }
    return files;
  }
  // Writes script as mod.txt and runs it with --backup pkg.
  RunResult RunModWithBackup(const std::string& script) {
    WriteBytes(Path("mod.txt"), ToBytes(script));
    return Run({"--backup", "pkg", "mod.txt"});
  }
  // Replaces the first line that starts with prefix.
  void EditLine(const std::string& file, const std::string& prefix, const std::string& line) {
    const Bytes bytes = ReadBytes(file);
    std::string text(bytes.begin(), bytes.end());
    // Matches only after a newline, so a prefix on the file's first line is not found.
    size_t at = text.find("\n" + prefix);
    ASSERT_NE(at, std::string::npos) << prefix;
    ++at;
    // Replaces up to the next '\r', so lines are taken to end in CRLF and the line break itself is
    // kept.
    text.replace(at, text.find('\r', at) - at, line);
    WriteBytes(file, ToBytes(text));
  }
};

TEST_F(BackupTest, RestoreGivesBackEveryEntryAndAnEqualFat) {
  // zdata_01.big holds 499 entries, so the third default add rolls over into a
  // new zdata_02.big.
  for (int i = 0; i < 495; ++i)
    WriteBytes(Path("src/f" + std::to_string(i) + ".dat"), Bytes(1, 'f'));
  WriteBytes(Path("src/a.dat"), Bytes(600, 'a'));
  WriteBytes(Path("src/b.dat"), Bytes(300, 'b'));
  WriteBytes(Path("src/c.dat"), ToBytes("cc"));
  WriteBytes(Path("src/t.dat"), Bytes(1000, 't'));
  // Baseline the restore must reproduce: every entry's bytes and every fat record.
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  const std::map<std::string, Bytes> entries = Entries("fs");
  const auto fat = FatSet("fs");

  WriteBytes(Path("more/a.dat"), ToBytes("short a"));  // fits: in place
  WriteBytes(Path("more/b.dat"), Bytes(4000, 'B'));    // larger than its room: moved
  WriteBytes(Path("more/t.dat"), Bytes(3000, 'T'));    // stored compressed
  for (const char* name : {"n1.dat", "n2.dat", "n3.dat"})
    WriteBytes(Path(std::string("more/") + name), ToBytes(name));
  // The mod replaces in place, moves, compresses, deletes and adds; fm06 sets a game type the
  // restore has to carry back.
  WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\ngametype fm06\n"
                                      "-r a.dat, more/a.dat\n-r b.dat, more/b.dat\n"
                                      "-r t.dat|c, more/t.dat\n-del c.dat\n"
                                      "-a n1.dat, more/n1.dat\n-a n2.dat, more/n2.dat\n"
                                      "-a n3.dat|c, more/n3.dat\n"));
  RunResult run = Run({"--backup", "pkg", "mod.txt"});
  ASSERT_EQ(run.code, 0) << run.Output();
  ASSERT_TRUE(std::filesystem::exists(Path("fs/zdata_02.big"))) << "the adds rolled over";
  // The mod must have changed the entries, or the later equality would prove nothing.
  EXPECT_NE(Entries("fs"), entries);
  EXPECT_TRUE(std::filesystem::exists(Path("pkg/README.txt")));
  EXPECT_TRUE(Leftovers().empty());

  // The package is used from elsewhere, after the FS folder moved and its one
  // mountfs line was edited.
  std::filesystem::rename(Path("fs"), Path("moved"));
  std::filesystem::create_directories(Path("elsewhere"));
  EditLine(Path("pkg/restore.txt"), "mountfs ", "mountfs " + dir_ + "moved");
  RunResult restore = Run({dir_ + "pkg/restore.txt"}, "cd elsewhere");
  ASSERT_EQ(restore.code, 0) << restore.Output();
  // The restore applies the game type the mod set, shown by its report line.
  EXPECT_TRUE(restore.Has("     (Game type is set to FIFA Manager 06)")) << restore.Output();
  EXPECT_TRUE(restore.Has("WARNINGS: 0")) << restore.Output();
  std::map<std::string, Bytes> restored = Entries("moved");
  // Entries and fat records must equal the originals, though their layout in the archives may
  // differ.
  EXPECT_EQ(restored, entries);
  EXPECT_EQ(FatSet("moved"), fat);
  ExpectFatMatchesArchives("moved");
  ExpectHeadersAgree("moved");
}

TEST_F(BackupTest, RestoreTakesBackChangesToAMountedArchiveAndCompressedFiles) {
  // A standalone BIG: the mod grows one.dat from 3 to 900 bytes, adds new.dat through the wildcard
  // and deletes two.dat.
  WriteBytes(Path("x.big"), MakeBig({{"one.dat", ToBytes("one")}, {"two.dat", Bytes(300, '2')}}));
  const Bytes before = ReadBytes(Path("x.big"));
  WriteBytes(Path("more/one.dat"), Bytes(900, '1'));
  WriteBytes(Path("more/new.dat"), ToBytes("new"));
  WriteBytes(Path("mod.txt"),
             ToBytes("mountbig x.big, x\n-ar *, more/*.dat, x\n-del two.dat, x\n"));
  ASSERT_EQ(Run({"--backup", "pkg", "mod.txt"}).code, 0);
  ASSERT_EQ(Run({"pkg/restore.txt"}).code, 0);
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("x.big")));
  std::map<std::string, Bytes> got;
  for (BigFile& f : files) got[f.name] = f.data;
  // new.dat is gone and both originals are back with their bytes.
  EXPECT_EQ(got, (std::map<std::string, Bytes>{{"one.dat", ToBytes("one")},
                                               {"two.dat", Bytes(300, '2')}}));
  EXPECT_NE(ReadBytes(Path("x.big")), before) << "the layout may differ; the entries may not";

  // A second package, this time for a command-line compression of a plain file on disk.
  WriteBytes(Path("c/a.dat"), Bytes(5000, 'a'));
  ASSERT_EQ(Run({"--backup", "pkg2", "-compress", "c/*.dat"}).code, 0);
  // The command rewrote the file itself, so there is something to take back.
  EXPECT_NE(ReadBytes(Path("c/a.dat")), Bytes(5000, 'a'));
  ASSERT_EQ(Run({"pkg2/restore.txt"}).code, 0);
  EXPECT_EQ(ReadBytes(Path("c/a.dat")), Bytes(5000, 'a'));
}

TEST_F(BackupTest, RestoreTakesBackWhatTheScriptsCopyAndRmdirLinesChanged) {
  WriteBytes(Path("src/a.dat"), ToBytes("game a"));
  WriteBytes(Path("src/b.dat"), Bytes(700, 'b'));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  // Loose files and a folder tree beside the archives, for the copy and rmdir lines to overwrite
  // or remove.
  WriteBytes(Path("fs/readme.txt"), ToBytes("the game's own"));
  WriteBytes(Path("fs/pack/a.txt"), ToBytes("game's pack"));
  WriteBytes(Path("fs/old.txt"), ToBytes("old file"));
  WriteBytes(Path("fs/olddir/sub/x.txt"), ToBytes("old tree"));
  const std::map<std::string, Bytes> game = Tree("fs");
  // The copy below overwrites this archive, so it must be in the baseline.
  ASSERT_TRUE(game.count("zdata_01.big")) << "the archive the mod overwrites";

  WriteBytes(Path("newkits.big"), MakeBig({{"kit.fsh", ToBytes("new kit")}}));
  WriteBytes(Path("more/n.dat"), ToBytes("new"));
  WriteBytes(Path("mods/pack/a.txt"), ToBytes("mod's a"));
  WriteBytes(Path("mods/pack/b/c.txt"), ToBytes("mod's c"));
  // Files and folder trees, overwritten, made and removed, one by one and by wildcards.
  RunResult run = RunModWithBackup(
      "mountfs fs\ncopy newkits.big, fs/zdata_01.big\ncopy more/n.dat, fs/extra/deep/n.dat\n"
      "copy more/n.dat, outside/n.dat\ncopy mods/pack, fs\nrmdir fs/readme.txt\n"
      "rmdir fs/old*\n-a n.dat, more/n.dat\n");
  ASSERT_EQ(run.code, 0) << run.Output();
  ASSERT_NE(Tree("fs"), game);

  RunResult restore = Run({"pkg/restore.txt"});
  ASSERT_EQ(restore.code, 0) << restore.Output();
  EXPECT_TRUE(restore.Has("WARNINGS: 0")) << restore.Output();
  EXPECT_EQ(Tree("fs"), game) << "archives, fifa.fat and .bh files byte for byte";
  // Folders the copies made must be removed, not just emptied.
  EXPECT_FALSE(std::filesystem::exists(Path("fs/extra"))) << "the folder the mod made";
  EXPECT_FALSE(std::filesystem::exists(Path("outside")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(BackupTest, RestorePutsBackADeletedEntryWhoseNameStays) {
  // x.txt is in two archives of the file system, and twice in one BIG.
  WriteBytes(Path("src/a.dat"), ToBytes("a"));
  WriteBytes(Path("src/x.txt"), ToBytes("x in zdata_01"));
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  // A second x.txt in another archive of the same file system, written straight to disk.
  WriteBytes(Path("fs/zdata_02.big"), MakeBig({{"x.txt", ToBytes("x in zdata_02")}}));
  ASSERT_EQ(Run({"-fix", "fs"}).code, 0);
  WriteBytes(Path("y.big"), MakeBig({{"x.txt", ToBytes("first")},
                                     {"b.dat", ToBytes("b")},
                                     {"x.txt", ToBytes("second")}}));
  const std::map<std::string, Bytes> game = Tree("fs");
  const Bytes big = ReadBytes(Path("y.big"));

  // Each delete leaves another x.txt behind in its target, so the name stays present while the
  // restore must still bring back every original entry.
  RunResult run = RunModWithBackup("mountfs fs\nmountbig y.big, y\n-del x.txt\n-del x.txt, y\n");
  ASSERT_EQ(run.code, 0) << run.Output();
  ASSERT_NE(Tree("fs"), game);
  ASSERT_NE(ReadBytes(Path("y.big")), big);

  RunResult restore = Run({"pkg/restore.txt"});
  ASSERT_EQ(restore.code, 0) << restore.Output();
  EXPECT_TRUE(restore.Has("WARNINGS: 0")) << restore.Output();
  EXPECT_EQ(Tree("fs"), game) << "archives, fifa.fat and .bh files byte for byte";
  // Unlike the mounted archive in the earlier test, y.big must come back byte for byte.
  EXPECT_EQ(ReadBytes(Path("y.big")), big);
}

TEST_F(BackupTest, StopsAScriptLineWhoseFilesRestoreCannotCarry) {
  WriteBytes(Path("more/n.dat"), ToBytes("new"));
  // A comma in a file name, which restore.txt cannot carry.
  WriteBytes(Path("keep/a,b.txt"), ToBytes("kept"));
  // The copy line runs first; rmdir keep is refused because restore could not list a,b.txt.
  RunResult run = RunModWithBackup("copy more/n.dat, made/n.dat\nrmdir keep\n");
  EXPECT_EQ(run.code, 1) << run.Output();
  EXPECT_NE(run.err.find("a,b.txt: the path holds ,"), std::string::npos) << run.Output();
  // The refused line removed nothing.
  EXPECT_EQ(ReadBytes(Path("keep/a,b.txt")), ToBytes("kept"));

  // restore.txt takes back the line that ran before.
  ASSERT_TRUE(std::filesystem::exists(Path("made/n.dat")));
  RunResult restore = Run({"pkg/restore.txt"});
  ASSERT_EQ(restore.code, 0) << restore.Output();
  // The restore undoes the copy that ran, including the folder it made.
  EXPECT_FALSE(std::filesystem::exists(Path("made")));
}

TEST_F(BackupTest, RefusesBeforeAnythingChanges) {
  WriteBytes(Path("x.big"), MakeBig({{"a,b.dat", ToBytes("ab")}}));
  WriteBytes(Path("more/a,b.dat"), ToBytes("new"));
  WriteBytes(Path("used/old.txt"), ToBytes("old"));
  const Bytes before = ReadBytes(Path("x.big"));
  // A non-empty package folder, a package path that is a file, and an entry with a comma in the
  // archive the run would change.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--backup", "used", "-r", "x.big", "more/*"},
       Printed("/used/") + " is not empty; give a new or empty folder"},
      {{"--backup", "x.big", "-r", "x.big", "more/*"}, "--backup: x.big is a file"},
      {{"--backup", "pkg", "-r", "x.big", "more/*"},
       "--backup: the entry name \"a,b.dat\" cannot be written into restore.txt: it holds ,"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << r.Output();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.Output();
    // Checked for each case: no refusal may change the archive or the folder in use.
    EXPECT_EQ(ReadBytes(Path("x.big")), before);
    EXPECT_EQ(ReadBytes(Path("used/old.txt")), ToBytes("old"));
  }
}

}  // namespace
}  // namespace vestrak::testing
