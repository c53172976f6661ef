// Textures from the command line: a task line that replaces an FSH entry with
// a PNG file, and --export-png / --import-png with their messages and exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

class TextureOperationsTest : public CliTest {
 protected:
  // examples/mods/kit_away.fsh: image "away", 4x4 A8R8G8B8, hash text 0x0badcafe;
  // kit_away_red.png: a 4x4 picture in another colour.
  void CopyExample(const std::string& name, const std::string& to) {
    WriteBytes(Path(to), ReadBytes(std::string(VESTRAK_SOURCE_DIR) + "/examples/mods/" + name));
  }
  std::string KitInFs() {
    const std::vector<BigFile> files = ParseBig(ReadBytes(Path("fs/zdata_01.big")));
    for (const BigFile& file : files) {
      if (file.name == "kit_away.fsh") return std::string(file.data.begin(), file.data.end());
    }
    return "";
  }
};

TEST_F(TextureOperationsTest, PngTaskLineReplacesTheTextureKeepingItsHashText) {
  CopyExample("kit_away.fsh", "src/kit_away.fsh");
  CopyExample("kit_away_red.png", "kits/red.png");
  ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
  const std::string before = KitInFs();
  WriteBytes(Path("kit.txt"), ToBytes("mountfs fs\n-r kit_away.fsh, kits\\red.png\n"));

  const RunResult r = Run({"kit.txt"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has("     (red.png imported into image \"away\" of kit_away.fsh)")) << r.Output();
  EXPECT_TRUE(r.Has("     (kit_away.fsh: hash retrieved 0x0badcafe)")) << r.Output();
  const std::string after = KitInFs();
  ASSERT_EQ(after.size(), before.size());
  // The pixels are the PNG's (stored B G R A), the text record keeps the old hash text.
  EXPECT_EQ(after.substr(40, 4), "\x14\x14\xDC\xFF");
  EXPECT_EQ(after.substr(0, 40), before.substr(0, 40));
  EXPECT_NE(after.find("kit_away,4x4,0x0badcafe"), std::string::npos);

  const RunResult ld = Run({"-ld", "fs"});
  EXPECT_TRUE(ld.Has("     FATAL Nothing found at " + PrintedPath("fs/"))) << ld.Output();
  ExpectFatMatchesArchives("fs");
  EXPECT_TRUE(Leftovers().empty());

  // A PNG of another size is refused like any other task error; the kit stays.
  CopyExample("kit_away_red.png", "kits/red.png");
  WriteBytes(Path("kits/big.png"), ReadBytes(Path("kits/red.png")));
  std::string png = ReadString(Path("kits/big.png"));
  png[19] = 8;  // the IHDR width: 8 pixels, and the image data no longer fits it
  WriteBytes(Path("kits/big.png"), ToBytes(png));
  WriteBytes(Path("bad.txt"), ToBytes("mountfs fs\n-r kit_away.fsh, kits\\big.png\n"));
  const RunResult bad = Run({"bad.txt"});
  EXPECT_TRUE(bad.HasLike("     WARNING Error importing big.png into kit_away.fsh: ", ""))
      << bad.Output();
  EXPECT_EQ(KitInFs(), after);
}

TEST_F(TextureOperationsTest, ExportAndImportSayWhatTheyDidAndExitAccordingly) {
  CopyExample("kit_away.fsh", "kit_away.fsh");
  const RunResult exported = Run({"--export-png", "kit_away.fsh", "out"});
  EXPECT_EQ(exported.code, 0) << exported.Output();
  EXPECT_TRUE(exported.Has("  kit_away.fsh: 1 image")) << exported.Output();
  EXPECT_TRUE(exported.Has("1 image of 1 FSH file exported, 0 skipped")) << exported.Output();
  EXPECT_TRUE(std::filesystem::exists(Path("out/kit_away.fsh__away.png")));
  EXPECT_TRUE(std::filesystem::exists(Path("out/kit_away.fsh.json")));

  WriteBytes(Path("plain.fsh"), ToBytes("SHPI"));
  const RunResult nothing = Run({"--export-png", "plain.fsh", "out2"});
  EXPECT_EQ(nothing.code, 2) << nothing.Output();

  const Bytes kit = ReadBytes(Path("kit_away.fsh"));
  const RunResult same = Run({"--import-png", "kit_away.fsh", "out"});
  EXPECT_EQ(same.code, 0) << same.Output();
  EXPECT_TRUE(
      same.Has("0 images imported, 1 unchanged; " + PrintedPath("kit_away.fsh") + " is unchanged"))
      << same.Output();

  CopyExample("kit_away_red.png", "out/kit_away.fsh__away.png");
  const RunResult dry = Run({"--dry-run", "--import-png", "kit_away.fsh", "out"});
  EXPECT_EQ(dry.code, 0) << dry.Output();
  EXPECT_TRUE(dry.Has("  would replace " + PrintedPath("kit_away.fsh"))) << dry.Output();
  EXPECT_EQ(ReadBytes(Path("kit_away.fsh")), kit);

  // A PNG for an image the FSH lacks stops the whole import, whether it is given
  // by name or lies in the folder without the sidecar listing it.
  WriteBytes(Path("out/kit_away.fsh__zzzz.png"), ReadBytes(Path("out/kit_away.fsh__away.png")));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--import-png", "kit_away.fsh", "out/kit_away.fsh__away.png",
                                 "out/kit_away.fsh__zzzz.png"},
        std::vector<std::string>{"--import-png", "kit_away.fsh", "out"}}) {
    const RunResult refused = Run(args);
    EXPECT_EQ(refused.code, 2) << refused.Output();
    EXPECT_TRUE(refused.HasLike("     WARNING " + PrintedPath("out/kit_away.fsh__zzzz.png"),
                                "kit_away.fsh.json knows no image of this name; nothing imported"))
        << refused.Output();
    EXPECT_TRUE(refused.Has("Nothing imported: " + PrintedPath("kit_away.fsh") + " is unchanged"));
    EXPECT_EQ(ReadBytes(Path("kit_away.fsh")), kit);
  }

  std::filesystem::remove(Path("out/kit_away.fsh__zzzz.png"));
  const RunResult imported = Run({"--import-png", "kit_away.fsh", "out"});
  EXPECT_EQ(imported.code, 0) << imported.Output();
  EXPECT_TRUE(imported.Has("1 image imported, 0 unchanged")) << imported.Output();
  EXPECT_NE(ReadBytes(Path("kit_away.fsh")), kit);
}

}  // namespace
}  // namespace vestrak::testing
