// New pixels for FSH images: per format, an unchanged picture leaves the bytes
// as they were and an edited one changes only the levels of its image block,
// with the mipmaps computed again and attached blocks, header and trailing
// bytes kept; compressed blocks, palettes and wrong sizes.
#include "image/fsh_image_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/byte_order.h"
#include "codecs/refpack.h"
#include "image/fsh_images.h"
#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

using testing::Bytes;

// Red and blue squares of 4x4 pixels: exact in every format, DXT included.
RgbaImage Checkers(uint32_t width, uint32_t height, bool swapped) {
  // The 4x4 cells line up with DXT's 4x4 blocks, so each block holds one colour, and pure red and
  // blue survive every 5-, 6- and 4-bit channel. For example, at (5,0), (1 + 0) % 2 is 1, so the
  // pixel is blue unless swapped is set.
  RgbaImage image{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool red = ((x / 4 + y / 4) % 2 == 0) != swapped;
      image.pixels.insert(image.pixels.end(),
                          {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255});
    }
  }
  return image;
}

// The image is taken by value, so halving it does not touch the caller's copy. With 16x8 and 2
// mipmaps, the levels are 16x8, 8x4 and 4x2, concatenated in that order.
Bytes Levels(uint8_t format, RgbaImage image, unsigned mipmaps, const FshPalette* palette) {
  Bytes levels = EncodeFshPixels(format, image, palette);
  for (unsigned i = 0; i < mipmaps; ++i) {
    image = HalveImage(image);
    const Bytes next = EncodeFshPixels(format, image, palette);
    levels.insert(levels.end(), next.begin(), next.end());
  }
  return levels;
}

// A 16-byte block header: the code at byte 0, the link bytes 1–3 left at zero for Fsh to fill in,
// the width and height little-endian at bytes 4 and 6, fixed values at bytes 8, 10 and 12, and
// position_y at byte 14. The data follows the header.
Bytes Block(uint8_t code, uint32_t width, uint32_t height, uint16_t position_y, const Bytes& data) {
  Bytes block(16);
  block[0] = code;
  block[4] = static_cast<uint8_t>(width), block[5] = static_cast<uint8_t>(width >> 8);
  block[6] = static_cast<uint8_t>(height), block[7] = static_cast<uint8_t>(height >> 8);
  block[8] = 3, block[10] = 4, block[12] = 5;  // centre and position, kept as they are
  block[14] = static_cast<uint8_t>(position_y), block[15] = static_cast<uint8_t>(position_y >> 8);
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

// An FSH of named entries, each a chain of blocks (links filled in here).
Bytes Fsh(const std::vector<std::pair<std::string, std::vector<Bytes>>>& entries) {
  // Each directory offset is out.size() when its entry starts. Only blocks that have a successor
  // get a link, written into two bytes, so the last block keeps link zero and every linked block
  // must stay under 64 KiB.
  Bytes out(16 + 8 * entries.size());
  std::memcpy(out.data(), "SHPI", 4);
  StoreLittleEndian32(&out[8], static_cast<uint32_t>(entries.size()));
  std::memcpy(&out[12], "G264", 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(&out[16 + i * 8], entries[i].first.data(), 4);
    StoreLittleEndian32(&out[16 + i * 8 + 4], static_cast<uint32_t>(out.size()));
    const auto& blocks = entries[i].second;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const size_t start = out.size();
      out.insert(out.end(), blocks[b].begin(), blocks[b].end());
      if (b + 1 < blocks.size()) {
        out[start + 1] = static_cast<uint8_t>(blocks[b].size());
        out[start + 2] = static_cast<uint8_t>(blocks[b].size() >> 8);
      }
    }
  }
  StoreLittleEndian32(&out[4], static_cast<uint32_t>(out.size()));
  return out;
}

// kTail sits after the pixel levels inside the image block; the writer must carry it through
// unchanged.
const Bytes kTextBlock = {0x70, 0, 0, 0, 'k', 'i', 't', ',', '0', 'x', '1', '2', 0, 0, 0, 0};
const Bytes kTail = {0xEE, 0xEE, 0xEE, 0xEE};

TEST(FshImageWriterTest, EachFormatKeepsUnchangedBytesAndReencodesEdits) {
  // Palette entries are 4 bytes each. Entry 1 sets bytes 4 and 7 (red and alpha), entry 2 sets
  // bytes 10 and 11 (blue and alpha), and every other entry stays zero.
  const FshPalette own_palette = [] {
    FshPalette palette(256 * 4, 0);
    palette[4] = 255, palette[7] = 255;    // entry 1 red
    palette[10] = 255, palette[11] = 255;  // entry 2 blue
    return palette;
  }();
  for (uint8_t format : {0x7D, 0x7F, 0x7E, 0x78, 0x6D, 0x60, 0x61, 0x62, 0x7B}) {
    SCOPED_TRACE(FshFormatName(format));
    const FshPalette* palette = format == 0x7B ? &own_palette : nullptr;
    Bytes data = Levels(format, Checkers(16, 8, false), 2, palette);
    data.insert(data.end(), kTail.begin(), kTail.end());
    std::vector<Bytes> chain = {Block(format, 16, 8, 2 << 12, data), kTextBlock};
    // Only the indexed format gets a palette, attached as the third block of its own chain.
    if (palette) chain.push_back(Block(0x2A, 256, 1, 0, EncodeFshPalette(0x2A, *palette)));
    const Bytes original = Fsh({{"img0", chain}});

    const FshFile parsed = ParseFsh(original, "test");
    FshFile file = parsed;
    const RgbaImage stored = DecodeFshEntryImage(file, 0);
    // Replacing the image with the picture decoded from it reports no change and must leave every
    // byte as it was.
    EXPECT_FALSE(ReplaceFshImage(file, 0, stored));
    EXPECT_TRUE(WriteFsh(file) == original);

    const RgbaImage edited = Checkers(16, 8, true);
    ASSERT_TRUE(ReplaceFshImage(file, 0, edited));
    const Bytes rebuilt = WriteFsh(file);
    // The format and the size are unchanged, so the rebuilt file must be exactly as long as the
    // original and the header links stay valid.
    ASSERT_EQ(rebuilt.size(), original.size());
    const FshFile again = ParseFsh(rebuilt, "rebuilt");
    EXPECT_EQ(DecodeFshEntryImage(again, 0).pixels, edited.pixels);
    const Bytes& block = again.entries[0].blocks[0].bytes;
    const Bytes& old_block = parsed.entries[0].blocks[0].bytes;
    EXPECT_TRUE(Bytes(block.begin(), block.begin() + 16) ==
                Bytes(old_block.begin(), old_block.begin() + 16));
    // The last four bytes of the block are kTail, so they are left out of the comparison of the
    // levels.
    EXPECT_TRUE(Bytes(block.begin() + 16, block.end() - 4) == Levels(format, edited, 2, palette));
    EXPECT_TRUE(Bytes(block.end() - 4, block.end()) == kTail);
    // The text block, and the palette, whose entries hold the new colours already.
    for (size_t b = 1; b < chain.size(); ++b)
      EXPECT_EQ(again.entries[0].blocks[b].bytes, parsed.entries[0].blocks[b].bytes);
  }
}

TEST(FshImageWriterTest, CompressedBlockIsCompressedAgain) {
  const Bytes levels = Levels(0x7D, Checkers(8, 8, false), 0, nullptr);
  const Bytes packed = RefPackCompress(levels.data(), levels.size());
  const Bytes original = Fsh({{"zip0", {Block(0xFD, 8, 8, 0, packed)}}});
  FshFile file = ParseFsh(original, "test");
  // The unchanged picture again reports no change, even though the block is compressed.
  EXPECT_FALSE(ReplaceFshImage(file, 0, DecodeFshEntryImage(file, 0)));
  ASSERT_TRUE(ReplaceFshImage(file, 0, Checkers(8, 8, true)));
  const FshFile again = ParseFsh(WriteFsh(file), "rebuilt");
  // The block code stays 0xFD, so the new levels were packed again rather than stored plain.
  EXPECT_EQ(again.entries[0].blocks[0].code(), 0xFD);
  EXPECT_EQ(DecodeFshEntryImage(again, 0).pixels, Checkers(8, 8, true).pixels);
}

TEST(FshImageWriterTest, NewColoursRequantiseAnOwnPaletteAndMapToASharedOne) {
  FshPalette shared(4 * 4, 0);
  shared[3] = 255;                     // entry 0 black
  shared[4] = 200, shared[7] = 255;    // entry 1 dark red
  shared[10] = 200, shared[11] = 255;  // entry 2 dark blue
  const Bytes pal = Block(0x2A, 4, 1, 0, EncodeFshPalette(0x2A, shared));
  const Bytes pixels(8 * 8, 0);
  // "!pal" holds the shared palette. "glob" has no palette block of its own, while "own0" carries
  // a copy as its second block. All pixels start at index 0.
  const Bytes original = Fsh({{"!pal", {pal}},
                              {"glob", {Block(0x7B, 8, 8, 0, pixels)}},
                              {"own0", {Block(0x7B, 8, 8, 0, pixels), pal}}});
  FshFile file = ParseFsh(original, "test");
  const RgbaImage edited = Checkers(8, 8, false);  // pure red and blue: in no palette

  ASSERT_TRUE(ReplaceFshImage(file, 1, edited));
  EXPECT_EQ(file.entries[0].blocks[0].bytes, pal);  // the shared palette stays
  const RgbaImage nearest = DecodeFshEntryImage(file, 1);
  // Pure red (255,0,0) is 55 away from entry 1 (200,0,0) and 255 away from black, so the shared
  // palette maps it to dark red.
  EXPECT_EQ(Bytes(nearest.pixels.begin(), nearest.pixels.begin() + 4), (Bytes{200, 0, 0, 255}));

  ASSERT_TRUE(ReplaceFshImage(file, 2, edited));
  EXPECT_NE(file.entries[2].blocks[1].bytes, pal);  // its own palette now holds red and blue
  EXPECT_EQ(DecodeFshEntryImage(file, 2).pixels, edited.pixels);
  // The palette keeps its 4 entries and the pixel block keeps its size, so the file length does
  // not change.
  EXPECT_EQ(WriteFsh(file).size(), original.size());
}

TEST(FshImageWriterTest, RefusesAnotherSizeAndChangesNothing) {
  const Bytes original =
      Fsh({{"img0", {Block(0x7D, 8, 4, 0, Levels(0x7D, Checkers(8, 4, false), 0, nullptr))}}});
  FshFile file = ParseFsh(original, "test");
  // A 4x8 picture is refused for the 8x4 image, and the check after the throw shows that the file
  // was left untouched.
  EXPECT_EQ(testing::ErrorOf([&] { ReplaceFshImage(file, 0, Checkers(4, 8, false)); }),
            "the PNG is 4x8 pixels, the image 8x4");
  EXPECT_TRUE(WriteFsh(file) == original);
}

}  // namespace
}  // namespace vestrak
