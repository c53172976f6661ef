// The FSH structure: every corpus file parses and writes back byte for byte,
// its images decode, and damage is named per entry or refused as not FSH.
#include "image/fsh_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/byte_order.h"
#include "codecs/refpack.h"
#include "image/fsh_images.h"
#include "support/corpus_dir.h"
#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::ErrorOf;

struct CorpusFsh {
  const char* path;
  size_t images;  // entries that are images, the palette entries left out
};

const CorpusFsh kCorpusFsh[] = {
    {"fsh/nfs_3dobj.fsh", 5},        {"fsh/nfs_AL1.FSH", 1},      {"fsh/nfs_GRAPHICS.FSH", 56},
    {"refpack/nfs_CIRCUIT.qFS", 12}, {"refpack/nfs_5go.qfs", 16}, {"refpack/nfs_TR000.QFS", 176},
};

// Data that starts with the bytes 0x10 0xFB is decompressed with RefPack before parsing.
// Write-back is therefore compared against the decompressed bytes, not against the file as stored
// in the corpus.
Bytes LoadFsh(const char* path) {
  Bytes data = testing::ReadBytes(testing::CorpusFile(path));
  if (data.size() > 2 && data[0] == 0x10 && data[1] == 0xFB)
    data = RefPackDecompress(data.data(), data.size(), path);
  return data;
}

TEST(FshFileTest, CorpusFilesWriteBackByteForByteAndDecode) {
  VESTRAK_REQUIRE_CORPUS();
  for (const CorpusFsh& corpus : kCorpusFsh) {
    SCOPED_TRACE(corpus.path);
    const Bytes data = LoadFsh(corpus.path);
    const FshFile file = ParseFsh(data, corpus.path);
    EXPECT_TRUE(WriteFsh(file) == data);
    const std::vector<FshImageView> views = DecodeFshImages(data);
    EXPECT_EQ(views.size(), corpus.images);
    for (const FshImageView& view : views) {
      SCOPED_TRACE(view.name);
      EXPECT_EQ(view.error, "");
      ASSERT_TRUE(view.image.has_value());
      EXPECT_EQ(view.image->width, view.width);
      // Decoded pixels are four bytes each, so a width-by-height image holds width * height * 4
      // bytes.
      EXPECT_EQ(view.image->pixels.size(), size_t{view.width} * view.height * 4);
    }
  }
}

// A file of two images: "aaaa" an A8R8G8B8 2x1 image with a text block
// attached, "bbbb" an 8-bit 2x2 image without any palette.
Bytes TwoImages() {
  // Layout: a 16-byte header ("SHPI", the total length at byte 4, the entry count at byte 8, a tag
  // at byte 12) followed by two 8-byte directory records of name and offset. add_entry records
  // data.size() at the moment it is called, so it must run just before that entry's bytes are
  // appended. The first entry lands at 32 and the second at 62.
  Bytes data(16 + 16);
  std::memcpy(data.data(), "SHPI", 4);
  StoreLittleEndian32(&data[8], 2);
  std::memcpy(&data[12], "GIMX", 4);
  auto add_entry = [&](int index, const char* name) {
    std::memcpy(&data[16 + index * 8], name, 4);
    StoreLittleEndian32(&data[16 + index * 8 + 4], static_cast<uint32_t>(data.size()));
  };
  add_entry(0, "aaaa");
  // Byte 1 is the link, 24: the 16-byte block header plus 8 pixel bytes, which reaches the 0x70
  // text block carrying "hi". The width 2 sits at byte 4 and the height 1 at byte 6.
  const Bytes first = {0x7D, 24, 0, 0, 2, 0, 1, 0, 0, 0,    0, 0, 0, 0,   0,
                       0,    1,  2, 3, 4, 5, 6, 7, 8, 0x70, 0, 0, 0, 'h', 'i'};
  data.insert(data.end(), first.begin(), first.end());
  add_entry(1, "bbbb");
  const Bytes second = {0x7B, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9};
  data.insert(data.end(), second.begin(), second.end());
  // The total length (82 here) is stored last, once every byte has been appended.
  StoreLittleEndian32(&data[4], static_cast<uint32_t>(data.size()));
  return data;
}

TEST(FshFileTest, KeepsAttachedBlocksAndRelinksChangedOnes) {
  const Bytes data = TwoImages();
  FshFile file = ParseFsh(data, "two");
  ASSERT_EQ(file.entries.size(), 2u);
  ASSERT_EQ(file.entries[0].blocks.size(), 2u);
  EXPECT_EQ(file.entries[0].blocks[1].code(), 0x70);
  EXPECT_TRUE(WriteFsh(file) == data);

  // A longer first block moves the second image and the links follow.
  file.entries[0].blocks[0].bytes.insert(file.entries[0].blocks[0].bytes.end(), 4, 0xEE);
  const Bytes grown = WriteFsh(file);
  ASSERT_EQ(grown.size(), data.size() + 4);
  EXPECT_EQ(LoadLittleEndian32(&grown[4]), grown.size());
  EXPECT_EQ(grown[32 + 1], 28);  // the link to the text block
  EXPECT_EQ(LoadLittleEndian32(&grown[16 + 12]), 32u + 28 + 6);
  const FshFile again = ParseFsh(grown, "grown");
  EXPECT_EQ(again.entries[0].blocks[1].bytes, file.entries[0].blocks[1].bytes);
  EXPECT_EQ(again.entries[1].blocks[0].bytes, file.entries[1].blocks[0].bytes);
}

TEST(FshFileTest, DecodesEachImageOrSaysWhyNot) {
  const std::vector<FshImageView> views = DecodeFshImages(TwoImages());
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].name, "aaaa");
  EXPECT_EQ(views[0].format_name, "A8R8G8B8");
  ASSERT_TRUE(views[0].image.has_value());
  // The stored bytes 1,2,3,4 come back as 3,2,1,4: for A8R8G8B8 the first three stored bytes
  // appear in reverse order in the decoded pixel.
  EXPECT_EQ(views[0].image->pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  EXPECT_EQ(views[1].format, 0x7B);
  EXPECT_FALSE(views[1].image.has_value());
  // Entry "bbbb" is 8-bit indexed, and TwoImages has no palette block anywhere.
  EXPECT_EQ(views[1].error, "the 8-bit image has no palette");
}

TEST(FshFileTest, NamesDamage) {
  Bytes data = TwoImages();
  EXPECT_EQ(ErrorOf([] { ParseFsh(testing::ToBytes("SHP"), "x.fsh"); }),
            "x.fsh: not an FSH file (no \"SHPI\" header)");
  Bytes long_directory = data;
  // A count of 1000 would need 16 + 8000 directory bytes, far past the 82 bytes of data, so the
  // whole file is refused.
  StoreLittleEndian32(&long_directory[8], 1000);
  EXPECT_EQ(ErrorOf([&] { ParseFsh(long_directory, "x.fsh"); }),
            "x.fsh: not an FSH file (its directory of 1000 entries runs past the end of the data)");

  // Byte 28 is the offset field of the second record. A bad entry does not stop parsing: it is
  // recorded on that entry, refused by WriteFsh and reported again by the decoder.
  StoreLittleEndian32(&data[16 + 12], 5000);  // "bbbb" past the end
  const FshFile file = ParseFsh(data, "x.fsh");
  EXPECT_EQ(file.entries[1].error, "its offset 5000 lies outside the data after the directory");
  EXPECT_EQ(ErrorOf([&] { WriteFsh(file); }),
            "FSH entry \"bbbb\" cannot be written back: its offset 5000 lies outside the data "
            "after the directory");
  const std::vector<FshImageView> views = DecodeFshImages(data);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[1].error, "its offset 5000 lies outside the data after the directory");

  // 32 is the offset of "aaaa", so both records now point at the same data.
  StoreLittleEndian32(&data[16 + 12], 32);  // "bbbb" shares "aaaa"'s data
  EXPECT_EQ(ParseFsh(data, "x.fsh").entries[1].error, "it shares its data with another entry");
}

}  // namespace
}  // namespace vestrak
