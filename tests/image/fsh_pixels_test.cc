// The FSH pixel and palette formats: a known-answer table per format, exact
// round trips of pictures each format can hold, the DXT modes decoded from
// hand-built blocks, and the palette quantiser.
#include "image/fsh_pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <utility>

#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

using testing::Bytes;

RgbaImage Picture(uint32_t width, uint32_t height, const Bytes& pixels) {
  return RgbaImage{width, height, pixels};
}

// Two pixels each format stores exactly: for the 16-bit formats, channels that
// 4-, 5- and 6-bit values expand to (0x11 steps, 0x84 = 16/31, 0x82 = 32/63).
struct FormatCase {
  uint8_t format;
  RgbaImage picture;
  Bytes first_pixel;  // the stored bytes of the top-left pixel
};

const FormatCase kFormats[] = {
    {0x7D,
     Picture(2, 1, {0x11, 0x22, 0x33, 0x44, 0xFF, 0x00, 0x80, 0xFF}),
     {0x33, 0x22, 0x11, 0x44}},
    {0x7F, Picture(2, 1, {0x11, 0x22, 0x33, 0xFF, 0x00, 0xFF, 0x80, 0xFF}), {0x33, 0x22, 0x11}},
    // 5-bit 16 is 0x84, 6-bit 32 is 0x82; A1R5G5B5 0x8000 | 31 << 10 = 0xFC00.
    {0x7E, Picture(2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x84, 0x84, 0x84, 0x00}), {0x00, 0xFC}},
    {0x78, Picture(2, 1, {0x00, 0x82, 0xFF, 0xFF, 0x84, 0x00, 0x00, 0xFF}), {0x1F, 0x04}},
    {0x6D, Picture(2, 1, {0x11, 0x22, 0x33, 0x44, 0xFF, 0xEE, 0xDD, 0xCC}), {0x23, 0x41}},
};

TEST(FshPixelsTest, EachFormatStoresKnownBytesAndDecodesThemBack) {
  for (const FormatCase& test : kFormats) {
    SCOPED_TRACE(FshFormatName(test.format));
    const Bytes stored = EncodeFshPixels(test.format, test.picture, nullptr);
    ASSERT_EQ(stored.size(), FshLevelBytes(test.format, 2, 1));
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + test.first_pixel.size()), test.first_pixel);
    const RgbaImage back =
        DecodeFshPixels(test.format, stored.data(), stored.size(), 2, 1, nullptr);
    EXPECT_EQ(back.pixels, test.picture.pixels);
  }
}

TEST(FshPixelsTest, IndexedPixelsTakeTheNearestPaletteEntry) {
  const FshPalette palette = {0, 0, 0, 255, 250, 10, 10, 255, 10, 10, 250, 128};
  const RgbaImage picture = Picture(3, 1, {240, 0, 0, 255, 0, 0, 255, 128, 9, 9, 9, 255});
  const Bytes stored = EncodeFshPixels(0x7B, picture, &palette);
  EXPECT_EQ(stored, (Bytes{1, 2, 0}));
  const RgbaImage back = DecodeFshPixels(0x7B, stored.data(), stored.size(), 3, 1, &palette);
  EXPECT_EQ(back.pixels, (Bytes{250, 10, 10, 255, 10, 10, 250, 128, 0, 0, 0, 255}));
  // An index past a short palette is transparent black.
  const Bytes past = {7, 7, 7};
  EXPECT_EQ(DecodeFshPixels(0x7B, past.data(), 3, 3, 1, &palette).pixels, Bytes(12, 0));
  EXPECT_EQ(testing::ErrorOf([&] { DecodeFshPixels(0x7B, past.data(), 3, 3, 1, nullptr); }),
            "the 8-bit image has no palette");
}

// A DXT colour block: endpoints c0, c1 and 2-bit indexes, pixel 0 in the low bits.
Bytes ColourBlock(uint16_t c0, uint16_t c1, uint32_t indexes) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(indexes),
          static_cast<uint8_t>(indexes >> 8),
          static_cast<uint8_t>(indexes >> 16),
          static_cast<uint8_t>(indexes >> 24)};
}

Bytes PixelAt(const RgbaImage& image, size_t i) {
  return Bytes(image.pixels.begin() + i * 4, image.pixels.begin() + i * 4 + 4);
}

TEST(FshPixelsTest, DecodesTheDxtModes) {
  // Four-colour mode (c0 > c1): white, black, then the thirds.
  Bytes block = ColourBlock(0xFFFF, 0x0000, 0b11100100);
  RgbaImage image = DecodeFshPixels(0x60, block.data(), block.size(), 4, 4, nullptr);
  EXPECT_EQ(PixelAt(image, 0), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(image, 1), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 2), (Bytes{170, 170, 170, 255}));
  EXPECT_EQ(PixelAt(image, 3), (Bytes{85, 85, 85, 255}));
  // Three-colour mode (c0 <= c1): the half, then transparent black.
  block = ColourBlock(0x0000, 0xFFFF, 0b11100100);
  image = DecodeFshPixels(0x60, block.data(), block.size(), 4, 4, nullptr);
  EXPECT_EQ(PixelAt(image, 2), (Bytes{127, 127, 127, 255}));
  EXPECT_EQ(PixelAt(image, 3), (Bytes{0, 0, 0, 0}));

  // DXT3: 4-bit alpha per pixel before the colour block (which never uses the
  // three-colour mode).
  Bytes dxt3 = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0};
  Bytes colour = ColourBlock(0x0000, 0xFFFF, 0);
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  image = DecodeFshPixels(0x61, dxt3.data(), dxt3.size(), 4, 4, nullptr);
  EXPECT_EQ(PixelAt(image, 0)[3], 255);
  EXPECT_EQ(PixelAt(image, 1)[3], 0);
  EXPECT_EQ(PixelAt(image, 3)[3], 255);

  // DXT5: alpha endpoints 255 and 0, 3-bit indexes 0, 1, 2: the endpoints, then
  // (6 * 255 + 0) / 7.
  Bytes dxt5 = {255, 0, 0b10001000, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), colour.begin(), colour.end());
  image = DecodeFshPixels(0x62, dxt5.data(), dxt5.size(), 4, 4, nullptr);
  EXPECT_EQ(PixelAt(image, 0)[3], 255);
  EXPECT_EQ(PixelAt(image, 1)[3], 0);
  EXPECT_EQ(PixelAt(image, 2)[3], 218);
}

TEST(FshPixelsTest, DxtEncodingKeepsTwoColourBlocksAndAlphaExact) {
  // 6x5: two partial blocks at the edges; colours that RGB565 holds exactly.
  RgbaImage picture{6, 5, {}};
  for (uint32_t i = 0; i < 30; ++i) {
    const bool red = (i % 6 + i / 6) % 2 == 0;
    const uint8_t alpha = (i % 3 == 0) ? 0 : 255;
    picture.pixels.insert(picture.pixels.end(), {red ? uint8_t{255} : uint8_t{0}, 0,
                                                 red ? uint8_t{0} : uint8_t{255}, alpha});
  }
  for (uint8_t format : {0x60, 0x61, 0x62}) {
    SCOPED_TRACE(FshFormatName(format));
    const Bytes stored = EncodeFshPixels(format, picture, nullptr);
    ASSERT_EQ(stored.size(), FshLevelBytes(format, 6, 5));
    ASSERT_EQ(stored.size(), format == 0x60 ? 4u * 8 : 4u * 16);
    const RgbaImage back = DecodeFshPixels(format, stored.data(), stored.size(), 6, 5, nullptr);
    for (size_t i = 0; i < 30; ++i) {
      Bytes expected = PixelAt(picture, i);
      if (format == 0x60) expected[3] = 255;  // DXT1 is stored opaque
      EXPECT_EQ(PixelAt(back, i), expected) << "pixel " << i;
    }
  }
}

TEST(FshPixelsTest, SizesLevelsAndRefusesShortData) {
  EXPECT_EQ(FshLevelBytes(0x7B, 5, 3), 15u);
  EXPECT_EQ(FshLevelBytes(0x60, 5, 3), 16u);  // 2x1 blocks
  EXPECT_EQ(FshImageBytes(0x7D, 8, 2, 3), (16u + 4 + 2 + 1) * 4);
  EXPECT_EQ(FshLevelBytes(0x12, 4, 4), 0u);
  const Bytes short_data(10);
  EXPECT_EQ(testing::ErrorOf([&] { DecodeFshPixels(0x7D, short_data.data(), 10, 2, 2, nullptr); }),
            "the pixel data is shorter than a 2x2 A8R8G8B8 image");
  EXPECT_EQ(testing::ErrorOf([&] { DecodeFshPixels(0x12, short_data.data(), 10, 2, 2, nullptr); }),
            "image format 0x12 is not known");
}

// Every code: the table answers what the format switches answered, and knows
// no other image or palette format.
TEST(FshPixelsTest, FormatTableKnowsEveryFormatWithItsSizes) {
  struct Known {
    uint8_t code;
    const char* name;
    uint64_t bytes_5x3;  // a level of 5x3 pixels, 2x1 blocks
    bool dxt, indexed;
  };
  const Known image_formats[] = {
      {0x7B, "8-bit indexed", 15, false, true}, {0x7D, "A8R8G8B8", 60, false, false},
      {0x7F, "R8G8B8", 45, false, false},       {0x7E, "A1R5G5B5", 30, false, false},
      {0x78, "R5G6B5", 30, false, false},       {0x6D, "A4R4G4B4", 30, false, false},
      {0x60, "DXT1", 16, true, false},          {0x61, "DXT3", 32, true, false},
      {0x62, "DXT5", 32, true, false}};
  const std::pair<uint8_t, unsigned> palette_formats[] = {
      {0x22, 3}, {0x24, 3}, {0x2A, 4}, {0x29, 2}, {0x2D, 2}};
  EXPECT_EQ(FshPixelFormats().size(), std::size(image_formats));
  for (unsigned code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto format = static_cast<uint8_t>(code);
    const Known* known = nullptr;
    for (const Known& k : image_formats) known = k.code == code ? &k : known;
    EXPECT_EQ(IsFshImageFormat(format), known != nullptr);
    char unknown[16];
    std::snprintf(unknown, sizeof unknown, "unknown 0x%02X", code);
    EXPECT_EQ(FshFormatName(format), known ? known->name : unknown);
    EXPECT_EQ(FshLevelBytes(format, 5, 3), known ? known->bytes_5x3 : 0u);
    EXPECT_EQ(IsFshDxtFormat(format), known && known->dxt);
    EXPECT_EQ(IsFshIndexedFormat(format), known && known->indexed);
    unsigned entry_bytes = 0;
    for (const auto& [palette_code, bytes] : palette_formats)
      if (palette_code == code) entry_bytes = bytes;
    const FshPaletteFormat* palette = FindFshPaletteFormat(format);
    EXPECT_EQ(palette ? palette->entry_bytes : 0u, entry_bytes);
  }
}

TEST(FshPixelsTest, PalettesRoundTripInEveryFormat) {
  // Colours every palette format holds: 6-bit VGA steps, 5/6-bit steps, alpha 0/255.
  const FshPalette palette = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  for (uint8_t format : {0x22, 0x24, 0x2A, 0x29, 0x2D}) {
    SCOPED_TRACE(static_cast<int>(format));
    const Bytes stored = EncodeFshPalette(format, palette);
    FshPalette back = DecodeFshPalette(format, stored.data(), stored.size(), 3);
    FshPalette expected = palette;
    if (format != 0x2A && format != 0x2D) expected[11] = 255;  // no alpha stored
    EXPECT_EQ(back, expected);
  }
  const Bytes vga = {63, 32, 0};
  EXPECT_EQ(DecodeFshPalette(0x22, vga.data(), 3, 1), (FshPalette{255, 130, 0, 255}));
  EXPECT_EQ(testing::ErrorOf([&] { DecodeFshPalette(0x2A, vga.data(), 3, 1); }),
            "the palette is shorter than its 1 entries");
}

TEST(FshPixelsTest, QuantisedPaletteHoldsFewColoursExactly) {
  RgbaImage picture{16, 16, {}};
  for (int i = 0; i < 256; ++i) {
    const uint8_t shade = static_cast<uint8_t>((i % 5) * 60);
    picture.pixels.insert(picture.pixels.end(), {shade, uint8_t(255 - shade), 7, 255});
  }
  const FshPalette palette = QuantizePalette(picture, 16);
  EXPECT_EQ(palette.size(), 16u * 4);
  EXPECT_TRUE(FitsPalette(picture, palette));
  const FshPalette small = QuantizePalette(picture, 2);
  EXPECT_FALSE(FitsPalette(picture, small));
}

}  // namespace
}  // namespace vestrak
