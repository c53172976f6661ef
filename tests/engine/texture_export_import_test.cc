// Texture export and import together: every corpus FSH comes back byte for
// byte, an edited PNG changes only its image, bad PNG files are refused with
// nothing written, names from archives stay inside the output folder, and the
// files do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/byte_order.h"
#include "engine/textures/texture_export.h"
#include "engine/textures/texture_import.h"
#include "engine/textures/texture_source.h"
#include "image/fsh_file.h"
#include "image/fsh_images.h"
#include "image/png_codec.h"
#include "support/archive_bytes.h"
#include "support/corpus_dir.h"
#include "support/error_of.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;

// Reads each file directly inside dir, without recursing, into a map keyed by file name. The map
// keeps the names sorted, so two folders can be compared with == and their names listed in a fixed
// order.
std::map<std::string, Bytes> FilesIn(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& item : std::filesystem::directory_iterator(dir))
    files[item.path().filename().string()] = ReadBytes(item.path().string());
  return files;
}

// Creates the output folder first and passes it on with a trailing "/". The thread count and name
// mask go into the options, and no message sink is given.
TextureExportResult Export(const std::string& source, const std::string& out, unsigned threads = 1,
                           const std::string& mask = "") {
  std::filesystem::create_directories(out);
  TextureExportOptions options;
  options.threads = threads;
  options.mask = mask;
  return ExportTextures(source, out + "/", options, nullptr);
}

// A picture with a frame drawn into it.
RgbaImage Edited(RgbaImage image) {
  // Only the first row is drawn over: for each x, the four bytes at x*4 get 255, except channel 1,
  // which gets 0. For a 256-pixel-wide image this changes 1024 bytes.
  for (uint32_t x = 0; x < image.width; ++x) {
    for (int c = 0; c < 4; ++c) image.pixels[x * 4 + c] = static_cast<uint8_t>(c == 1 ? 0 : 255);
  }
  return image;
}

TEST(TextureExportImportTest, EveryCorpusFshComesBackByteForByte) {
  VESTRAK_REQUIRE_CORPUS();
  testing::ScopedTempDir dir;
  std::vector<std::string> files;
  for (const char* path :
       {"fsh/nfs_3dobj.fsh", "fsh/nfs_AL1.FSH", "fsh/nfs_GRAPHICS.FSH", "refpack/nfs_CIRCUIT.qFS",
        "refpack/nfs_5go.qfs", "refpack/nfs_TR000.QFS", "big/nfs_car.viv"}) {
    ForEachFsh(testing::CorpusFile(path), "", [&](FshSource&& source) {
      // Each copy's name starts with the number of copies written so far, so FSH entries of the
      // same name taken from different sources get distinct files.
      files.push_back(dir / ("fsh" + std::to_string(files.size()) + "_" + source.entry));
      WriteBytes(files.back(), source.bytes);
    });
  }
  // The seven sources give eight FSH because nfs_car.viv holds two of them.
  ASSERT_EQ(files.size(), 8u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Bytes before = ReadBytes(file);
    const std::string out = file + ".out";
    const TextureExportResult exported = Export(file, out);
    EXPECT_EQ(exported.skipped, 0u);
    // Importing the folder of unedited PNG files must find every exported image unchanged, import
    // none, report no problem and leave the FSH byte for byte as it was.
    const TextureImportResult imported = ImportTextures(file, {out}, false, nullptr);
    EXPECT_EQ(imported.problems, std::vector<std::string>{});
    EXPECT_EQ(imported.unchanged, exported.images);
    EXPECT_EQ(imported.imported, 0u);
    EXPECT_TRUE(ReadBytes(file) == before);
  }
}

TEST(TextureExportImportTest, EditedPngChangesOnlyItsImage) {
  VESTRAK_REQUIRE_CORPUS();
  testing::ScopedTempDir dir;
  for (const char* name : {"nfs_3dobj.fsh", "nfs_GRAPHICS.FSH"}) {
    SCOPED_TRACE(name);
    const std::string fsh = dir / name;
    const Bytes before = ReadBytes(testing::CorpusFile(std::string("fsh/") + name));
    WriteBytes(fsh, before);
    const std::string out = dir / (std::string(name) + ".out");
    Export(fsh, out);
    const FshFile old_file = ParseFsh(before, name);
    // The last entry of each file holds an image, and its PNG is named "<fsh name>__<entry
    // name>.png" in the output folder.
    const size_t edited_entry = old_file.entries.size() - 1;  // an image in both files
    const std::string png = out + "/" + name + "__" + old_file.entries[edited_entry].name + ".png";
    const Bytes old_png = ReadBytes(png);
    const RgbaImage picture = Edited(DecodePng(old_png.data(), old_png.size(), png));
    WriteBytes(png, EncodePng(picture));

    const TextureImportResult result = ImportTextures(fsh, {out}, false, nullptr);
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    EXPECT_EQ(result.imported, 1u);
    EXPECT_TRUE(result.written);
    const Bytes after = ReadBytes(fsh);
    // Writing the edited image back keeps each block's format, so the file's size does not change.
    ASSERT_EQ(after.size(), before.size());
    const FshFile new_file = ParseFsh(after, name);
    for (size_t i = 0; i < old_file.entries.size(); ++i) {
      const auto& old_blocks = old_file.entries[i].blocks;
      const auto& new_blocks = new_file.entries[i].blocks;
      ASSERT_EQ(old_blocks.size(), new_blocks.size());
      for (size_t b = 0; b < old_blocks.size(); ++b) {
        // Only block 0 of the edited entry may differ. Because the result of the comparison is
        // itself compared with may_change, an edited block 0 that came out unchanged also fails.
        const bool may_change = i == edited_entry && b == 0;
        EXPECT_EQ(old_blocks[b].bytes != new_blocks[b].bytes, may_change) << i << " " << b;
      }
    }
    // 32-bit pixels take the picture exactly; 8-bit ones its nearest palette colours.
    if (std::string(name) == "nfs_3dobj.fsh") {
      EXPECT_EQ(DecodeFshEntryImage(new_file, edited_entry).pixels, picture.pixels);
    }
  }
}

TEST(TextureExportImportTest, RefusesBadPngFilesAndWritesNothing) {
  VESTRAK_REQUIRE_CORPUS();
  testing::ScopedTempDir dir;
  const std::string fsh = dir / "obj.fsh";
  const Bytes before = ReadBytes(testing::CorpusFile("fsh/nfs_3dobj.fsh"));
  WriteBytes(fsh, before);
  const std::string out = dir / "out";
  Export(fsh, out);
  // One good edit beside each bad file: it must not be written either.
  const Bytes good = ReadBytes(out + "/obj.fsh__engs.png");
  WriteBytes(out + "/obj.fsh__engs.png",
             EncodePng(Edited(DecodePng(good.data(), good.size(), "engs"))));
  // "chr0" exists in the FSH but is 256x256, "zzzz" names no image, and "glw0" is not a PNG.
  // "engs" itself gives no problem.
  WriteBytes(out + "/obj.fsh__chr0.png", EncodePng(RgbaImage{4, 4, Bytes(64, 9)}));
  WriteBytes(out + "/obj.fsh__zzzz.png", EncodePng(RgbaImage{4, 4, Bytes(64, 9)}));
  WriteBytes(out + "/obj.fsh__glw0.png", testing::ToBytes("not a png"));
  // The sidecar's path in the first message is joined with the platform's separator, while the
  // given paths keep "/".
  const std::string sep = std::string(1, std::filesystem::path::preferred_separator);
  const TextureImportResult result =
      ImportTextures(fsh,
                     {out + "/obj.fsh__engs.png", out + "/obj.fsh__chr0.png",
                      out + "/obj.fsh__zzzz.png", out + "/obj.fsh__glw0.png"},
                     false, nullptr);
  // The problems are listed in the order zzzz, chr0, glw0, which is not the order in which the
  // files were passed.
  EXPECT_EQ(
      result.problems,
      (std::vector<std::string>{
          out + "/obj.fsh__zzzz.png: " + out + sep +
              "obj.fsh.json knows no image of this name; nothing imported",
          out + "/obj.fsh__chr0.png: image \"chr0\": the PNG is 4x4 pixels, the image 256x256",
          out + "/obj.fsh__glw0.png: not a PNG image (the PNG signature is missing)"}));
  EXPECT_FALSE(result.written);
  EXPECT_TRUE(ReadBytes(fsh) == before);

  // A sidecar names files of its own folder only.
  std::string sidecar = testing::ReadString(out + "/obj.fsh.json");
  // 19 is the length of "obj.fsh__engs.png" with its two quotes: 17 characters plus 2.
  sidecar.replace(sidecar.find("\"obj.fsh__engs.png\""), 19, "\"../engs.png\"");
  WriteBytes(out + "/obj.fsh.json", sidecar);
  const TextureImportResult outside = ImportTextures(fsh, {out}, false, nullptr);
  // And the two bad PNG files it still lists, and engs and zzzz, which it does not.
  ASSERT_EQ(outside.problems.size(), 5u);
  // The entry that leaves the folder is reported first, naming the sidecar it comes from.
  EXPECT_EQ(outside.problems[0],
            out + sep + "obj.fsh.json: names \"../engs.png\", which is no plain file name");
  EXPECT_TRUE(ReadBytes(fsh) == before);
}

// An FSH of one 2x2 A8R8G8B8 image named name.
Bytes TinyFsh(const std::string& name) {
  // The layout: a 16-byte header ("SHPI", the total size, the count 1, "GIMX"), an 8-byte
  // directory record (a 4-byte name and offset 24), and a 16-byte image header at 24, with type
  // byte 0x7D and 16-bit width and height at 28 and 30. Then come 16 zero bytes of 2x2x4 pixels,
  // 56 bytes in all. Only 4 bytes of name are copied, so every name passed here must have at least
  // 4 characters.
  Bytes out = testing::ToBytes("SHPI");
  out.resize(16 + 8 + 16 + 16, 0);
  StoreLittleEndian32(&out[4], static_cast<uint32_t>(out.size()));
  StoreLittleEndian32(&out[8], 1);
  std::memcpy(&out[12], "GIMX", 4);
  std::memcpy(&out[16], name.data(), 4);
  StoreLittleEndian32(&out[20], 24);
  out[24] = 0x7D, out[28] = 2, out[30] = 2;
  return out;
}

TEST(TextureExportImportTest, PngOfAnotherSizeIsRefusedBeforeItsDataIsInflated) {
  testing::ScopedTempDir dir;
  const std::string fsh = dir / "tiny.fsh";
  const Bytes before = TinyFsh("tile");
  WriteBytes(fsh, before);
  // Its header declares 8192x8192 pixels, its data holds 2x2: inflating it would
  // take a buffer of 256 MiB before finding that out.
  Bytes png = EncodePng(RgbaImage{2, 2, Bytes(16, 7)});
  // The width and height are big-endian at bytes 16 to 19 and 20 to 23 of the PNG, after the
  // 8-byte signature and the IHDR length and type. Setting the third byte of each to 0x20 turns 2
  // into 0x2000, or 8192. 8192x8192x4 bytes is 256 MiB.
  png[18] = 0x20, png[19] = 0, png[22] = 0x20, png[23] = 0;
  const std::string png_path = dir / "tiny.fsh__tile.png";
  WriteBytes(png_path, png);
  const TextureImportResult result = ImportTextures(fsh, {png_path}, false, nullptr);
  EXPECT_EQ(result.problems,
            std::vector<std::string>{
                png_path + ": image \"tile\": the PNG is 8192x8192 pixels, the image 2x2"});
  EXPECT_TRUE(ReadBytes(fsh) == before);
  // A task line's PNG goes the same way.
  EXPECT_EQ(testing::ErrorOf([&] { ImportPngIntoFsh(before, png, "red.png", nullptr); }),
            "the PNG is 8192x8192 pixels, the image 2x2");
}

TEST(TextureExportImportTest, NamesFromArchivesStayInsideTheOutputFolder) {
  testing::ScopedTempDir dir;
  const std::string big = dir / "names.big";
  // The expected names below show the rules. "/", "\\" and ":" become "_", and so does a leading
  // ".". "CON" gets a leading "_". "KIT.fsh", which differs from "kit.fsh" only in case, gets
  // "~2". "plain.dat", which holds no FSH, adds nothing, hence 5 FSH files.
  WriteBytes(big, testing::MakeBig({{"../../up.fsh", TinyFsh("../a")},
                                    {"a/b:c.fsh", TinyFsh("x\\y:")},
                                    {"CON.fsh", TinyFsh("0000")},
                                    {"kit.fsh", TinyFsh("0000")},
                                    {"KIT.fsh", TinyFsh("0000")},
                                    {"plain.dat", testing::ToBytes("not a texture")}}));
  const std::string out = dir / "out";
  const TextureExportResult result = Export(big, out);
  EXPECT_EQ(result.fsh_files, 5u);
  EXPECT_EQ(result.images, 5u);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : FilesIn(out)) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"KIT.fsh~2.json", "KIT.fsh~2__0000.png", "_._.._up.fsh.json",
                                      "_._.._up.fsh___._a.png", "_CON.fsh.json",
                                      "_CON.fsh__0000.png", "a_b_c.fsh.json", "a_b_c.fsh__x_y_.png",
                                      "kit.fsh.json", "kit.fsh__0000.png"}));
  const auto beside = std::filesystem::directory_iterator(dir.path());
  // Only the archive and the output folder exist beside each other, so no name such as
  // "../../up.fsh" wrote outside "out".
  EXPECT_EQ(std::distance(begin(beside), end(beside)), 2);  // names.big and out/ only
}

TEST(TextureExportImportTest, FilesDoNotDependOnTheThreadCount) {
  VESTRAK_REQUIRE_CORPUS();
  testing::ScopedTempDir dir;
  std::vector<testing::BigFile> entries;
  for (const char* path :
       {"fsh/nfs_3dobj.fsh", "fsh/nfs_AL1.FSH", "refpack/nfs_5go.qfs", "refpack/nfs_CIRCUIT.qFS"})
    entries.push_back(
        {std::filesystem::path(path).filename().string(), ReadBytes(testing::CorpusFile(path))});
  // A second entry named nfs_3dobj.fsh makes the export give one of the two FSH another name, as
  // "~2" does for "KIT.fsh" above.
  entries.push_back({"nfs_3dobj.fsh", entries[0].data});  // the same name again
  const std::string big = dir / "mix.big";
  WriteBytes(big, testing::MakeBig(entries));
  Export(big, dir / "one", 1);
  Export(big, dir / "four", 4);
  const std::map<std::string, Bytes> one = FilesIn(dir / "one");
  // Each term is one FSH's PNG files plus its sidecar: 5+1 for each copy of nfs_3dobj, 1+1 for
  // nfs_AL1, 16+1 for nfs_5go, 12+1 for nfs_CIRCUIT.
  EXPECT_EQ(one.size(), 6u + 2 + 17 + 13 + 6);  // PNG files and a sidecar per FSH
  EXPECT_TRUE(one == FilesIn(dir / "four"));
  // The mask "*.QFS" matches both "nfs_5go.qfs" and "nfs_CIRCUIT.qFS" regardless of case, giving
  // their 16 and 12 images.
  EXPECT_EQ(Export(big, dir / "masked", 2, "*.QFS").images, 16u + 12u);
}

}  // namespace
}  // namespace vestrak
