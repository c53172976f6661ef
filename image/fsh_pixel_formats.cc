/*
 * Holds the per-format pixel codecs and the two descriptor tables that the rest of the image code
 * looks formats up in. Per-pixel layouts convert one stored pixel or palette entry to and from
 * RGBA8. DecodeEach and EncodeEach run such a function over a whole level, the indexed pair goes
 * through a palette, and the DXT pair works in 4x4 blocks and encodes through stb_dxt. Each
 * descriptor binds a code to its byte size and its decode and encode functions, and the lookups
 * search the tables by code.
 */
#include "image/fsh_pixel_formats.h"

#include <stb_dxt.h>

#include <algorithm>
#include <iterator>

namespace vestrak {
namespace {

// Rounds to nearest: the 5-bit value 16 gives (16*255+15)/31 = 132, and the top value 31 gives
// 255, so full intensity stays full.
uint8_t Expand(unsigned value, unsigned bits) {  // an n-bit channel to 8 bits, rounded
  const unsigned top = (1u << bits) - 1;
  return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

// The inverse of Expand: 132 to 5 bits is (132*31+127)/255 = 16, so reducing an Expand result
// gives back the value it came from.
unsigned Reduce(uint8_t value, unsigned bits) {  // 8 bits to n, rounded
  return (value * ((1u << bits) - 1) + 127) / 255;
}

// Little-endian, as the stored words are.
unsigned Load16(const uint8_t* p) { return p[0] | (p[1] << 8); }

void Store16(uint8_t* p, unsigned value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// One stored pixel (or palette entry) to RGBA8 and back, per layout. B G R A
// and R G B A differ only in the order of red and blue, both ways alike.
void SwapRedBlue(const uint8_t* in, uint8_t* out) {
  out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
}
void DecodeBgr(const uint8_t* in, uint8_t* out) {
  out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
}
void EncodeBgr(const uint8_t* in, uint8_t* out) { out[0] = in[2], out[1] = in[1], out[2] = in[0]; }

void Rgb565(unsigned word, uint8_t* rgba) {
  rgba[0] = Expand((word >> 11) & 31, 5);
  rgba[1] = Expand((word >> 5) & 63, 6);
  rgba[2] = Expand(word & 31, 5);
  rgba[3] = 255;
}
void DecodeRgb565(const uint8_t* in, uint8_t* out) { Rgb565(Load16(in), out); }
void EncodeRgb565(const uint8_t* in, uint8_t* out) {
  Store16(out, (Reduce(in[0], 5) << 11) | (Reduce(in[1], 6) << 5) | Reduce(in[2], 5));
}

void DecodeArgb1555(const uint8_t* in, uint8_t* out) {
  const unsigned word = Load16(in);
  out[0] = Expand((word >> 10) & 31, 5);
  out[1] = Expand((word >> 5) & 31, 5);
  out[2] = Expand(word & 31, 5);
  out[3] = (word & 0x8000) ? 255 : 0;
}
void EncodeArgb1555(const uint8_t* in, uint8_t* out) {
  Store16(out, (in[3] >= 128 ? 0x8000u : 0) | (Reduce(in[0], 5) << 10) | (Reduce(in[1], 5) << 5) |
                   Reduce(in[2], 5));
}

void DecodeArgb4444(const uint8_t* in, uint8_t* out) {
  const unsigned word = Load16(in);
  out[0] = Expand((word >> 8) & 15, 4), out[1] = Expand((word >> 4) & 15, 4);
  out[2] = Expand(word & 15, 4), out[3] = Expand(word >> 12, 4);
}
void EncodeArgb4444(const uint8_t* in, uint8_t* out) {
  Store16(out, (Reduce(in[3], 4) << 12) | (Reduce(in[0], 4) << 8) | (Reduce(in[1], 4) << 4) |
                   Reduce(in[2], 4));
}

// VGA palette: six bits per channel.
void DecodeVga(const uint8_t* in, uint8_t* out) {
  // Six bits are widened by repeating their top bits: 63 gives 252|3 = 255 and 32 gives 128|2 =
  // 130. Bits above the sixth are ignored.
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((in[c] & 63) << 2 | (in[c] & 63) >> 4);
  out[3] = 255;
}
void EncodeVga(const uint8_t* in, uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(Reduce(in[c], 6));
}

// A whole level of a format stored pixel by pixel.
template <unsigned kBytes, void (*kPixel)(const uint8_t*, uint8_t*)>
void DecodeEach(const uint8_t* data, const FshPalette*, RgbaImage& image) {
  // kBytes is the stored size of one pixel. image.pixels must already hold count * 4 bytes, and
  // DecodeFshPixels sizes it that way.
  const size_t count = size_t{image.width} * image.height;
  for (size_t i = 0; i < count; ++i) kPixel(data + i * kBytes, &image.pixels[i * 4]);
}

template <unsigned kBytes, void (*kPixel)(const uint8_t*, uint8_t*)>
void EncodeEach(const RgbaImage& image, const FshPalette*, uint8_t* out) {
  const size_t count = size_t{image.width} * image.height;
  for (size_t i = 0; i < count; ++i) kPixel(&image.pixels[i * 4], out + i * kBytes);
}

// An index past the palette's end decodes as transparent black.
void DecodeIndexed(const uint8_t* data, const FshPalette* palette, RgbaImage& image) {
  const size_t count = size_t{image.width} * image.height;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = size_t{data[i]} * 4;
    // Skipping an out-of-range index leaves the four zeros the pixel buffer was created with. A
    // 16-entry palette has 64 bytes, so index 16 (offset 64) is skipped.
    if (entry + 4 <= palette->size()) std::copy_n(&(*palette)[entry], 4, &image.pixels[i * 4]);
  }
}

// Squared distance over all four channels, alpha included. Only a strictly smaller distance
// replaces the best, so among equally near entries the lowest index wins, and an exact match ends
// the search. With no entry the result is 0.
size_t NearestEntry(const FshPalette& palette, const uint8_t* rgba) {
  size_t best = 0;
  long best_distance = -1;
  for (size_t entry = 0; entry * 4 + 3 < palette.size(); ++entry) {
    long distance = 0;
    for (int c = 0; c < 4; ++c) {
      const long d = long{palette[entry * 4 + c]} - rgba[c];
      distance += d * d;
    }
    if (best_distance < 0 || distance < best_distance) {
      best = entry;
      best_distance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

// Each pixel takes the nearest palette entry.
void EncodeIndexed(const RgbaImage& image, const FshPalette* palette, uint8_t* out) {
  const size_t count = size_t{image.width} * image.height;
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(NearestEntry(*palette, &image.pixels[i * 4]));
}

// The colour half of a DXT block (8 bytes) into 16 RGBA pixels; DXT1 uses the
// three-colour mode with transparent black when the first endpoint is not larger.
void DecodeColourBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4]) {
  // Endpoints compare as raw 16-bit words: c0 = 0xF800 expands to (255, 0, 0) and is larger than
  // c1 = 0x001F, so four-colour mode applies and colour 2 is (170, 0, 85).
  const unsigned c0 = Load16(block), c1 = Load16(block + 2);
  uint8_t colours[4][4];
  Rgb565(c0, colours[0]);
  Rgb565(c1, colours[1]);
  for (int c = 0; c < 3; ++c) {
    if (c0 > c1 || !dxt1) {
      colours[2][c] = static_cast<uint8_t>((2 * colours[0][c] + colours[1][c]) / 3);
      colours[3][c] = static_cast<uint8_t>((colours[0][c] + 2 * colours[1][c]) / 3);
    } else {
      colours[2][c] = static_cast<uint8_t>((colours[0][c] + colours[1][c]) / 2);
      colours[3][c] = 0;
    }
  }
  colours[2][3] = 255;
  colours[3][3] = (c0 > c1 || !dxt1) ? 255 : 0;
  // Two bits per pixel, pixel 0 in the lowest bits, pixels in row order within the 4x4 block.
  const uint32_t indexes =
      block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t{block[7]} << 24);
  for (int i = 0; i < 16; ++i) std::copy_n(colours[(indexes >> (2 * i)) & 3], 4, out[i]);
}

// DXT3's explicit alpha (8 bytes, 4 bits a pixel) into the alpha of 16 pixels.
void DecodeExplicitAlpha(const uint8_t* block, uint8_t out[16][4]) {
  // Two pixels share a byte, the even one in the low nibble: byte 0 = 0xF0 gives pixel 0 alpha 0
  // and pixel 1 alpha 255.
  for (int i = 0; i < 16; ++i) out[i][3] = Expand((block[i / 2] >> (4 * (i % 2))) & 15, 4);
}

// DXT5's interpolated alpha (8 bytes) into the alpha of 16 pixels.
void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t out[16][4]) {
  // Eight alpha levels from two endpoints. With a0 > a1, six levels are interpolated in sevenths;
  // otherwise four are interpolated in fifths, then come 0 and 255. For a0 = 255 and a1 = 0, level
  // 2 is (6*255)/7 = 218.
  unsigned alpha[8] = {block[0], block[1]};
  for (unsigned i = 2; i < 8; ++i) {
    if (alpha[0] > alpha[1])
      alpha[i] = ((8 - i) * alpha[0] + (i - 1) * alpha[1]) / 7;
    else if (i < 6)
      alpha[i] = ((6 - i) * alpha[0] + (i - 1) * alpha[1]) / 5;
    else
      alpha[i] = i == 6 ? 0 : 255;
  }
  // Sixteen 3-bit indexes packed into the six bytes after the endpoints, pixel 0 in the lowest
  // bits.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = static_cast<uint8_t>(alpha[(bits >> (3 * i)) & 7]);
}

enum class DxtAlpha { kNone, kExplicit, kInterpolated };

// A DXT level: blocks of 8 bytes (colour only) or 16 (alpha, then colour).
template <DxtAlpha kAlpha>
void DecodeDxt(const uint8_t* data, const FshPalette*, RgbaImage& image) {
  // A 16-byte block holds its alpha half first, so the colour half is always its last 8 bytes.
  const size_t block_bytes = kAlpha == DxtAlpha::kNone ? 8 : 16;
  const uint32_t blocks_x = (image.width + 3) / 4, blocks_y = (image.height + 3) / 4;
  uint8_t texels[16][4];
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx) {
      const uint8_t* block = data + (size_t{by} * blocks_x + bx) * block_bytes;
      DecodeColourBlock(block + block_bytes - 8, kAlpha == DxtAlpha::kNone, texels);
      if (kAlpha == DxtAlpha::kExplicit) DecodeExplicitAlpha(block, texels);
      if (kAlpha == DxtAlpha::kInterpolated) DecodeInterpolatedAlpha(block, texels);
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t px = bx * 4 + x, py = by * 4 + y;
          // A side that is not a multiple of 4 leaves partial blocks at the right and bottom: for
          // width 5, blocks_x is 2 and the second block writes only its first column.
          if (px >= image.width || py >= image.height) continue;
          std::copy_n(texels[y * 4 + x], 4, &image.pixels[(size_t{py} * image.width + px) * 4]);
        }
      }
    }
  }
}

// The 4x4 block at (bx, by), edge pixels repeated past the image's border.
void GatherBlock(const RgbaImage& image, uint32_t bx, uint32_t by, uint8_t out[64]) {
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Clamping fills a partial block with copies of the last row and column: for width 5, block
      // 1's columns 5 to 7 all read column 4.
      const uint32_t px = std::min(bx * 4 + x, image.width - 1);
      const uint32_t py = std::min(by * 4 + y, image.height - 1);
      std::copy_n(&image.pixels[(size_t{py} * image.width + px) * 4], 4, &out[(y * 4 + x) * 4]);
    }
  }
}

// With the high-quality block encoder.
template <DxtAlpha kAlpha>
void EncodeDxt(const RgbaImage& image, const FshPalette*, uint8_t* out) {
  const size_t block_bytes = kAlpha == DxtAlpha::kNone ? 8 : 16;
  const uint32_t blocks_x = (image.width + 3) / 4, blocks_y = (image.height + 3) / 4;
  uint8_t texels[64];
  uint8_t* block = out;
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx, block += block_bytes) {
      GatherBlock(image, bx, by, texels);
      if (kAlpha == DxtAlpha::kInterpolated) {
        // With its alpha flag set, stb_dxt writes the whole 16-byte block, interpolated alpha
        // first and colour second.
        stb_compress_dxt_block(block, texels, 1, STB_DXT_HIGHQUAL);
        continue;
      }
      if (kAlpha == DxtAlpha::kExplicit) {
        // Two pixels per byte, the even one in the low nibble, matching how DecodeExplicitAlpha
        // reads them back.
        for (int i = 0; i < 16; i += 2)
          block[i / 2] = static_cast<uint8_t>(Reduce(texels[i * 4 + 3], 4) |
                                              (Reduce(texels[i * 4 + 7], 4) << 4));
      }
      // The colour half goes into the last 8 bytes: at block itself for DXT1, after the alpha half
      // for DXT3.
      stb_compress_dxt_block(block + block_bytes - 8, texels, 0, STB_DXT_HIGHQUAL);
    }
  }
}

// Searched by code, and FshPixelFormats returns it in this order. The 4-byte and 3-byte layouts
// are stored blue first, hence the red-blue swap.
constexpr FshPixelFormat kPixelFormats[] = {
    {0x7B, "8-bit indexed", 1, false, true, DecodeIndexed, EncodeIndexed},
    {0x7D, "A8R8G8B8", 4, false, false, DecodeEach<4, SwapRedBlue>, EncodeEach<4, SwapRedBlue>},
    {0x7F, "R8G8B8", 3, false, false, DecodeEach<3, DecodeBgr>, EncodeEach<3, EncodeBgr>},
    {0x7E, "A1R5G5B5", 2, false, false, DecodeEach<2, DecodeArgb1555>,
     EncodeEach<2, EncodeArgb1555>},
    {0x78, "R5G6B5", 2, false, false, DecodeEach<2, DecodeRgb565>, EncodeEach<2, EncodeRgb565>},
    {0x6D, "A4R4G4B4", 2, false, false, DecodeEach<2, DecodeArgb4444>,
     EncodeEach<2, EncodeArgb4444>},
    {0x60, "DXT1", 8, true, false, DecodeDxt<DxtAlpha::kNone>, EncodeDxt<DxtAlpha::kNone>},
    {0x61, "DXT3", 16, true, false, DecodeDxt<DxtAlpha::kExplicit>, EncodeDxt<DxtAlpha::kExplicit>},
    {0x62, "DXT5", 16, true, false, DecodeDxt<DxtAlpha::kInterpolated>,
     EncodeDxt<DxtAlpha::kInterpolated>},
};

// 0x2A holds B G R A like the 4-byte image format and shares its swap. Codes in 0x22-0x2D that are
// not listed here are unknown to DecodeFshPalette and EncodeFshPalette.
constexpr FshPaletteFormat kPaletteFormats[] = {
    {0x22, 3, DecodeVga, EncodeVga},           {0x24, 3, DecodeBgr, EncodeBgr},
    {0x2A, 4, SwapRedBlue, SwapRedBlue},       {0x29, 2, DecodeRgb565, EncodeRgb565},
    {0x2D, 2, DecodeArgb1555, EncodeArgb1555},
};

}  // namespace

std::span<const FshPixelFormat> FshPixelFormats() { return kPixelFormats; }

// A linear search; the first descriptor with the code wins.
const FshPixelFormat* FindFshPixelFormat(uint8_t code) {
  auto found = std::find_if(std::begin(kPixelFormats), std::end(kPixelFormats),
                            [code](const FshPixelFormat& format) { return format.code == code; });
  return found == std::end(kPixelFormats) ? nullptr : found;
}

const FshPaletteFormat* FindFshPaletteFormat(uint8_t code) {
  auto found = std::find_if(std::begin(kPaletteFormats), std::end(kPaletteFormats),
                            [code](const FshPaletteFormat& format) { return format.code == code; });
  return found == std::end(kPaletteFormats) ? nullptr : found;
}

}  // namespace vestrak
