// BackupPackage: which entry names a restore script can carry, and the script
// and saved bytes a package holds.
#include "engine/backup_package.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace vestrak::testing {
namespace {

using BackupPackageTest = EngineTest;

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

  Bytes text = ReadBytes(Path("pkg/restore.txt"));
  std::string script(text.begin(), text.end());
  script = script.substr(script.find("\nset ") + 1);  // after the header comment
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

}  // namespace
}  // namespace vestrak::testing
