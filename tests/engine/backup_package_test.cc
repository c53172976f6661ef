// BackupPackage: which entry names a restore script can carry, and the script
// and saved bytes a package holds.
#include "engine/run/backup_package.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "engine/engine_fixture.h"

namespace vestrak::testing {
namespace {

using BackupPackageTest = EngineTest;

// NameProblem returns an empty string for a name a script line can carry, and otherwise the reason
// it cannot. A blank inside the name is allowed; one at either end is not.
TEST_F(BackupPackageTest, NamesThatAScriptLineCannotCarryAreRefused) {
  const struct {
    std::string name;
    std::string problem;
  } cases[] = {
      {"data/kits/home.fsh", ""},
      {"with blank.dat", ""},
      {"", "it is empty"},
      {" lead.dat", "it begins or ends with a blank"},
      {"line\nbreak", "it holds a control character"},
      {"a,b.dat", "it holds ,"},
      {"q\"uote", "it holds \""},
      {"star*.dat", "it holds *"},
      {"x.dat|c", "it holds |"},
      {"$dir_fifa06$", "it holds $"},
      {"data[slash]a.dat", "it holds [slash]"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupPackage::NameProblem(c.name), c.problem) << c.name;
}

TEST_F(BackupPackageTest, RestoreScriptPutsBackWhatWasSavedAndDeletesWhatWasAdded) {
  // The bytes put old-bytes at offset 8, after HEADER and two dots, and gone at offset 19,
  // matching the two entries' offsets and sizes below.
  MemoryStream archive(ToBytes("HEADER..old-bytes..gone"));
  BigEntry replaced{"data/a.dat", 8, 9};
  BigEntry deleted{"b.dat", 19, 4};
  BackupPackage package(Path("pkg/"));
  package.UseFileSystem("/games/fifa/", "fm06", false);
  const std::string big = package.UseBig("/mods/x.big");
  package.SaveReplaced(archive, replaced, "");
  package.SaveDeleted(archive, deleted, 3, "");
  package.SaveDeleted(archive, deleted, 0, big);
  package.RemoveAdded("new one.dat", "");
  package.RemoveAdded("n.dat", big);
  package.Finish("vestrak mod.txt");

  // The script undoes the run: entries the run added are deleted first, then replaced entries are
  // put back and deleted ones added again. Each saved entry is numbered from e000001 in the order
  // it was saved.
  Bytes text = ReadBytes(Path("pkg/restore.txt"));
  std::string script(text.begin(), text.end());
  script = script.substr(script.find("\nset ") + 1);  // after the header comment
  // Archive number 3 given to SaveDeleted appears as -a|3. The copy deleted from the BIG, given 0
  // and the id UseBig returned, is a plain -a ending in big1.
  EXPECT_EQ(script, "set $backup$, " + Path("pkg") + "\r\n" +
                        "mountfs /games/fifa/\r\ngametype fm06\r\ndisablebh\r\nfshhashing off\r\n"
                        "mountbig /mods/x.big, big1\r\n"
                        "-del new one.dat\r\n-del n.dat, big1\r\n"
                        "-r data/a.dat, $backup$/entries/e000001.dat\r\n"
                        "-a|3 b.dat, $backup$/entries/e000002.dat\r\n"
                        "-a b.dat, $backup$/entries/e000003.dat, big1\r\n");
  EXPECT_EQ(ReadBytes(Path("pkg/entries/e000001.dat")), ToBytes("old-bytes"));
  EXPECT_EQ(ReadBytes(Path("pkg/entries/e000002.dat")), ToBytes("gone"));
  Bytes readme = ReadBytes(Path("pkg/README.txt"));
  EXPECT_NE(std::string(readme.begin(), readme.end()).find("Replaced: 1 entries"),
            std::string::npos);
}

TEST_F(BackupPackageTest, WholeFilesAreCopiedBackOrRemovedOnce) {
  WriteBytes(Path("game/fifa.fat"), ToBytes("old fat"));
  WriteBytes(Path("game/zdata_01.big"), ToBytes("old archive"));
  BackupPackage package(Path("pkg/"));
  package.SaveFile(Path("game/fifa.fat"));
  package.SaveFile(Path("GAME/FIFA.FAT"));  // the same file: saved once
  package.SaveFile(Path("game/new/deep/a.txt"));
  package.SaveFile(Path("game/new/deep/b.txt"));  // inside a folder the run makes
  package.SaveFile(Path("game/n.txt"));
  // The archive saved through a stream keeps the stream's bytes, not those of the file on disk.
  MemoryStream held(ToBytes("held archive"));
  package.SaveFile(Path("game/zdata_01.big"), held);
  package.RemoveLater(Path("game/zdata_09.big"));
  // A path holding a comma cannot appear in a script line, so SaveFile throws.
  EXPECT_THROW(package.SaveFile(Path("game/a,b.txt")), Error);
  // Paths under game/new, a folder the run will make, count as kept; an untouched archive does
  // not.
  EXPECT_TRUE(package.KeepsFile(Path("game/new/other.txt")));
  EXPECT_FALSE(package.KeepsFile(Path("game/zdata_02.big")));
  package.SaveFile(Path("game"));  // a folder: nothing to give back, never removed

  // What the run made by the time restore.txt is written.
  WriteBytes(Path("game/new/deep/a.txt"), ToBytes("a"));
  package.Finish("vestrak mod.txt");
  Bytes text = ReadBytes(Path("pkg/restore.txt"));
  std::string script(text.begin(), text.end());
  script = script.substr(script.find("\nset ") + 1);
  // One rmdir removes the whole folder the run made, the later removal follows, then copies put
  // back the saved files. game/n.txt, never written, gets no line.
  EXPECT_EQ(script, "set $backup$, " + Path("pkg") + "\r\n" + "rmdir " + Path("game/new") +
                        "\r\nrmdir " + Path("game/zdata_09.big") + "\r\n" + "copy " +
                        "$backup$/entries/e000001.dat, " + Path("game/fifa.fat") + "\r\n" +
                        "copy $backup$/entries/e000002.dat, " + Path("game/zdata_01.big") +
                        "\r\nfshhashing off\r\n");
  EXPECT_EQ(ReadBytes(Path("pkg/entries/e000001.dat")), ToBytes("old fat"));
  // The second save under another letter case added no entry, so the held archive is e000002.
  EXPECT_EQ(ReadBytes(Path("pkg/entries/e000002.dat")), ToBytes("held archive"));
}

}  // namespace
}  // namespace vestrak::testing
