// --gallery on a file system and on a BIG archive: one page with every texture
// image, damaged ones shown as such, inputs never overwritten.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "support/corpus_dir.h"

namespace vestrak::testing {
namespace {

struct SolidImage {
  std::string name;  // four characters
  uint16_t width, height;
};

// An FSH of 32-bit images (format 0x7D, B G R A bytes), all of one grey.
Bytes SolidFsh(const std::vector<SolidImage>& images) {
  Bytes out = ToBytes("SHPI");
  detail::PutLe32(out, 0);  // the file's size, set below
  detail::PutLe32(out, static_cast<uint32_t>(images.size()));
  out.insert(out.end(), {'G', 'I', 'M', 'X'});
  uint32_t offset = static_cast<uint32_t>(16 + 8 * images.size());
  for (const SolidImage& image : images) {
    out.insert(out.end(), image.name.begin(), image.name.end());
    detail::PutLe32(out, offset);
    offset += 16 + 4u * image.width * image.height;
  }
  for (const SolidImage& image : images) {
    detail::PutLe32(out, 0x7D);
    detail::PutLe32(out, image.width | uint32_t{image.height} << 16);
    out.insert(out.end(), 8 + 4u * image.width * image.height, 0x80);
  }
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(out.size() >> (8 * i));
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class GalleryTest : public CliTest {
 protected:
  // tex/: kit.fsh (two images) and ball.fsh (one, 300x150), made into fs/; then
  // cut.fsh, whose image data is cut short, added compressed, and packed.fsh,
  // whose compressed data is damaged.
  void MakeFs() {
    WriteBytes(Path("tex/kit.fsh"), SolidFsh({{"home", 32, 32}, {"away", 40, 20}}));
    WriteBytes(Path("tex/ball.fsh"), SolidFsh({{"ball", 300, 150}}));
    RunResult r = Run({"-createfs", "fs", "tex/*"});
    ASSERT_EQ(r.code, 0) << r.Output();
    Bytes cut = SolidFsh({{"bad0", 64, 64}});
    cut.resize(200);
    WriteBytes(Path("more/cut.fsh"), cut);
    r = Run({"-a", "fs", "more/cut.fsh", "-c"});
    ASSERT_EQ(r.code, 0) << r.Output();
    // Compressed data (10 FB) that ends in the middle of its first command.
    WriteBytes(Path("more/packed.fsh"), {0x10, 0xFB, 0, 0x10, 0, 0xE0});
    r = Run({"-a", "fs", "more/packed.fsh"});
    ASSERT_EQ(r.code, 0) << r.Output();
  }
};

TEST_F(GalleryTest, OnePageOfEveryImageOfAFileSystemOrAnArchive) {
  MakeFs();
  RunResult r = Run({"--gallery", "fs", "textures.html"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.HasLike("  Wrote ", "textures.html (3 images shown, 2 cannot be shown)"))
      << r.Output();
  EXPECT_TRUE(r.HasLike("     WARNING Cannot show zdata_01.big: cut.fsh image bad0: ", ""))
      << r.Output();
  EXPECT_TRUE(r.HasLike("     WARNING Cannot show zdata_01.big: packed.fsh: ", "")) << r.Output();
  EXPECT_TRUE(r.Completed());
  const std::string page = ReadString(Path("textures.html"));
  EXPECT_EQ(Count(page, "<img "), 3u);
  EXPECT_EQ(Count(page, "<figure class=\"tile failed\""), 2u);
  EXPECT_EQ(Count(page, "width=\"96\" height=\"48\""), 1u) << "ball.fsh scaled down";
  // The order of the archive's entries (as -createfs sorts them, then the two
  // added), and of the images inside each FSH.
  const size_t ball = page.find(">ball.fsh<"), home = page.find(">home<"),
               away = page.find(">away<"), cut = page.find(">cut.fsh<"),
               packed = page.find("cannot show: zdata_01.big: packed.fsh: ");
  EXPECT_LT(ball, home);
  EXPECT_LT(home, away);
  EXPECT_LT(away, cut);
  EXPECT_LT(cut, packed);
  EXPECT_NE(packed, std::string::npos);

  // The archive alone gives the same tiles; the page is replaced whole.
  r = Run({"--gallery", "fs/zdata_01.big", "textures.html"});
  EXPECT_EQ(r.code, 0) << r.Output();
  const std::string archive_page = ReadString(Path("textures.html"));
  EXPECT_EQ(archive_page.substr(archive_page.find("<main")), page.substr(page.find("<main")));
  EXPECT_NE(archive_page.find("<title>Textures of zdata_01.big</title>"), std::string::npos);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(GalleryTest, DryRunWritesNothing) {
  MakeFs();
  RunResult r = Run({"--dry-run", "--gallery", "fs", "textures.html"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.HasLike("  would write ", "textures.html (3 images shown, 2 cannot be shown)"))
      << r.Output();
  EXPECT_FALSE(std::filesystem::exists(Path("textures.html")));
}

TEST_F(GalleryTest, RefusesWhatItCannotReadOrMustNotWrite) {
  MakeFs();
  WriteBytes(Path("notes.big"), ToBytes("not an archive at all"));
  const Bytes archive = ReadBytes(Path("fs/zdata_01.big"));
  const Bytes fat = ReadBytes(Path("fs/fifa.fat"));
  const struct {
    std::vector<std::string> args;
    std::string message_start;
  } kCases[] = {
      {{"--gallery", "fs", "fs/zdata_01.big"}, "     FATAL Not writing the gallery to "},
      {{"--gallery", "fs", "fs/FIFA.FAT"}, "     FATAL Not writing the gallery to "},
      {{"--gallery", "fs/zdata_01.big", "fs/./zdata_01.big"},
       "     FATAL Not writing the gallery to "},
      {{"--gallery", "fs", "vestrak0.log"}, "     FATAL Not writing the gallery to "},
      {{"--gallery", "nowhere", "out.html"}, "     FATAL Nothing found at "},
      {{"--gallery", "notes.big", "out.html"}, "     FATAL Error reading "},
      {{"--gallery", "fs", "no/such/folder/out.html"}, "     FATAL Error writing the gallery: "},
      {{"--gallery", "fs"}, "     FATAL --gallery needs an input and the page to write: "},
  };
  for (const auto& c : kCases) {
    RunResult r = Run(c.args);
    const std::string what = c.args.back();
    EXPECT_EQ(r.code, 2) << what << "\n" << r.Output();
    EXPECT_TRUE(r.HasLike(c.message_start, "")) << what << "\n" << r.Output();
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), archive) << what;
    EXPECT_EQ(ReadBytes(Path("fs/fifa.fat")), fat) << what;
    EXPECT_FALSE(std::filesystem::exists(Path("out.html"))) << what;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(GalleryTest, ShowsEveryImageOfTheCorpusTextures) {
  VESTRAK_REQUIRE_CORPUS();
  std::vector<BigFile> files;
  for (const char* name : {"nfs_3dobj.fsh", "nfs_AL1.FSH", "nfs_GRAPHICS.FSH"}) {
    files.push_back({name, ReadBytes(CorpusFile(std::string("fsh/") + name))});
  }
  WriteBytes(Path("textures.big"), MakeBig(files));
  RunResult r = Run({"--gallery", "textures.big", "textures.html"});
  EXPECT_EQ(r.code, 0) << r.Output();
  // 5 + 1 + 56 images: the palettes of the last two are no images.
  EXPECT_TRUE(r.HasLike("  Wrote ", "textures.html (62 images shown)")) << r.Output();
}

}  // namespace
}  // namespace vestrak::testing
