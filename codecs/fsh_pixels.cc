/*
 * Converts FSH pixel data and palettes to and from 8-bit RGBA images, in which each pixel is four
 * bytes in red, green, blue, alpha order. Each format byte is classified and sized first:
 * FshLevelBytes gives one level's byte count, and FshImageBytes sums that count over the mipmap
 * chain. DecodeFshPixels checks the format, the size and the palette before it takes one of two
 * paths: whole DXT blocks, or a per-pixel switch that widens packed channels. EncodeFshPixels
 * mirrors that switch, packs DXT blocks through stb_dxt, and for the indexed format needs a
 * palette, which QuantizePalette can build by median cut. HalveImage makes each next mipmap level
 * from the one before.
 */
#include "codecs/fsh_pixels.h"

#include <stb_dxt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

#include "base/error.h"

namespace vestrak {
namespace {

// The image format bytes this file handles; IsFshImageFormat rejects every other byte, so the
// pixel switches below need no default case.
constexpr uint8_t kIndexed = 0x7B, kArgb32 = 0x7D, kRgb24 = 0x7F, kArgb1555 = 0x7E, kRgb565 = 0x78,
                  kArgb4444 = 0x6D, kDxt1 = 0x60, kDxt3 = 0x61, kDxt5 = 0x62;

// Scales to the full 0..top range with rounding: 5-bit 31 gives (7905+15)/31 = 255, and 16 gives
// (4080+15)/31 = 132.
uint8_t Expand(unsigned value, unsigned bits) {  // an n-bit channel to 8 bits, rounded
  const unsigned top = (1u << bits) - 1;
  return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

// Inverse of Expand with rounding: 132 to five bits is (4092+127)/255 = 16, so Expand(16, 5) = 132
// round-trips.
unsigned Reduce(uint8_t value, unsigned bits) {  // 8 bits to n, rounded
  return (value * ((1u << bits) - 1) + 127) / 255;
}

// Little-endian 16-bit read; Store16 writes the same byte order back.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Store16(uint8_t* p, unsigned value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Red is in the top five bits, green in the middle six and blue in the low five; the format has no
// alpha, so every pixel is opaque.
void Rgb565(unsigned word, uint8_t* rgba) {
  rgba[0] = Expand((word >> 11) & 31, 5);
  rgba[1] = Expand((word >> 5) & 63, 6);
  rgba[2] = Expand(word & 31, 5);
  rgba[3] = 255;
}

// The top bit is the whole alpha: set gives 255 and clear gives 0, with no values in between.
void Argb1555(unsigned word, uint8_t* rgba) {
  rgba[0] = Expand((word >> 10) & 31, 5);
  rgba[1] = Expand((word >> 5) & 31, 5);
  rgba[2] = Expand(word & 31, 5);
  rgba[3] = (word & 0x8000) ? 255 : 0;
}

// The colour half of a DXT block (8 bytes) into 16 RGBA pixels; DXT1 uses the
// three-colour mode with transparent black when the first endpoint is not larger.
void DecodeColourBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4]) {
  // The endpoints are compared as raw 16-bit words, not as decoded colours, and that comparison
  // alone picks the DXT1 mode.
  const unsigned c0 = Load16(block), c1 = Load16(block + 2);
  uint8_t colours[4][4];
  Rgb565(c0, colours[0]);
  Rgb565(c1, colours[1]);
  for (int c = 0; c < 3; ++c) {
    if (c0 > c1 || !dxt1) {
      // Four-colour mode, which DXT3 and DXT5 always use: two thirds between the endpoints, for
      // example 255 and 0 give 170 and 85.
      colours[2][c] = static_cast<uint8_t>((2 * colours[0][c] + colours[1][c]) / 3);
      colours[3][c] = static_cast<uint8_t>((colours[0][c] + 2 * colours[1][c]) / 3);
    } else {
      colours[2][c] = static_cast<uint8_t>((colours[0][c] + colours[1][c]) / 2);
      colours[3][c] = 0;
    }
  }
  colours[2][3] = 255;
  // In DXT1's three-colour mode, index 3 is transparent black: colour 0 and alpha 0.
  colours[3][3] = (c0 > c1 || !dxt1) ? 255 : 0;
  // Sixteen 2-bit indexes, row by row, with pixel 0 in the lowest bits.
  const uint32_t indexes =
      block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t{block[7]} << 24);
  for (int i = 0; i < 16; ++i) std::copy_n(colours[(indexes >> (2 * i)) & 3], 4, out[i]);
}

// DXT5's interpolated alpha (8 bytes) into the alpha of 16 pixels.
void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t out[16][4]) {
  // The two endpoints stay as stored; the loop derives the other six entries from them.
  unsigned alpha[8] = {block[0], block[1]};
  for (unsigned i = 2; i < 8; ++i) {
    // With the first endpoint larger there are six steps of sevenths (200 and 60 give (1200+60)/7
    // = 180 at index 2); otherwise there are four steps of fifths, then 0 and 255 at indexes 6 and
    // 7.
    if (alpha[0] > alpha[1])
      alpha[i] = ((8 - i) * alpha[0] + (i - 1) * alpha[1]) / 7;
    else if (i < 6)
      alpha[i] = ((6 - i) * alpha[0] + (i - 1) * alpha[1]) / 5;
    else
      alpha[i] = i == 6 ? 0 : 255;
  }
  // Forty-eight bits of 3-bit indexes from the six bytes after the endpoints, pixel 0 lowest.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = static_cast<uint8_t>(alpha[(bits >> (3 * i)) & 7]);
}

void DecodeDxt(uint8_t format, const uint8_t* data, RgbaImage& image) {
  const size_t block_bytes = format == kDxt1 ? 8 : 16;
  // Block counts round up, so a width of 6 needs two block columns.
  const uint32_t blocks_x = (image.width + 3) / 4, blocks_y = (image.height + 3) / 4;
  uint8_t texels[16][4];
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx) {
      const uint8_t* block = data + (size_t{by} * blocks_x + bx) * block_bytes;
      DecodeColourBlock(block + block_bytes - 8, format == kDxt1, texels);
      if (format == kDxt3) {
        // Four bits of alpha per pixel, two pixels to a byte, the even pixel in the low nibble.
        for (int i = 0; i < 16; ++i) texels[i][3] = Expand((block[i / 2] >> (4 * (i % 2))) & 15, 4);
      } else if (format == kDxt5) {
        DecodeInterpolatedAlpha(block, texels);
      }
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t px = bx * 4 + x, py = by * 4 + y;
          // Texels of partial edge blocks that fall past the image are decoded and then dropped.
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
      // Clamping repeats the last column and row, which needs a nonzero width and height;
      // EncodeFshPixels checks both before it gets here.
      const uint32_t px = std::min(bx * 4 + x, image.width - 1);
      const uint32_t py = std::min(by * 4 + y, image.height - 1);
      std::copy_n(&image.pixels[(size_t{py} * image.width + px) * 4], 4, &out[(y * 4 + x) * 4]);
    }
  }
}

std::vector<uint8_t> EncodeDxt(uint8_t format, const RgbaImage& image) {
  const size_t block_bytes = format == kDxt1 ? 8 : 16;
  const uint32_t blocks_x = (image.width + 3) / 4, blocks_y = (image.height + 3) / 4;
  // Same size as FshLevelBytes gives for the DXT formats, one block per started 4x4 tile.
  std::vector<uint8_t> out(size_t{blocks_x} * blocks_y * block_bytes);
  uint8_t texels[64];
  uint8_t* block = out.data();
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx, block += block_bytes) {
      GatherBlock(image, bx, by, texels);
      if (format == kDxt5) {
        // With the alpha flag set, stb writes the whole 16-byte block, alpha half first.
        stb_compress_dxt_block(block, texels, 1, STB_DXT_HIGHQUAL);
        continue;
      }
      if (format == kDxt3) {
        // Packs alpha in the same nibble order that DecodeDxt reads: pixel i in the low nibble,
        // pixel i+1 in the high one.
        for (int i = 0; i < 16; i += 2)
          block[i / 2] = static_cast<uint8_t>(Reduce(texels[i * 4 + 3], 4) |
                                              (Reduce(texels[i * 4 + 7], 4) << 4));
      }
      // Colour half only; for DXT3 it goes after the 8 alpha bytes written just above.
      stb_compress_dxt_block(block + block_bytes - 8, texels, 0, STB_DXT_HIGHQUAL);
    }
  }
  return out;
}

// Squared distance over all four channels, alpha included. Ties keep the earlier entry, and an
// exact match ends the search early. Only whole four-byte entries are examined.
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

// Formats a byte as 0x followed by two uppercase hex digits for error messages.
std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

bool IsFshImageFormat(uint8_t format) {
  switch (format) {
    case kIndexed:
    case kArgb32:
    case kRgb24:
    case kArgb1555:
    case kRgb565:
    case kArgb4444:
    case kDxt1:
    case kDxt3:
    case kDxt5:
      return true;
    default:
      return false;
  }
}

// Accepts the whole 0x22..0x2D range, while DecodeFshPalette and EncodeFshPalette handle only five
// bytes of it and throw for the rest.
bool IsFshPaletteFormat(uint8_t format) { return format >= 0x22 && format <= 0x2D; }

bool IsFshDxtFormat(uint8_t format) {
  return format == kDxt1 || format == kDxt3 || format == kDxt5;
}

std::string FshFormatName(uint8_t format) {
  switch (format) {
    case kIndexed:
      return "8-bit indexed";
    case kArgb32:
      return "A8R8G8B8";
    case kRgb24:
      return "R8G8B8";
    case kArgb1555:
      return "A1R5G5B5";
    case kRgb565:
      return "R5G6B5";
    case kArgb4444:
      return "A4R4G4B4";
    case kDxt1:
      return "DXT1";
    case kDxt3:
      return "DXT3";
    case kDxt5:
      return "DXT5";
    default:
      return "unknown " + Hex(format);
  }
}

// Unknown formats give 0. A 6x5 DXT1 level is 2x2 blocks of 8 bytes, 32 bytes; a 64x64 A8R8G8B8
// level is 16384 bytes.
uint64_t FshLevelBytes(uint8_t format, uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t blocks = uint64_t{(width + 3) / 4} * ((height + 3) / 4);
  switch (format) {
    case kIndexed:
      return pixels;
    case kArgb32:
      return pixels * 4;
    case kRgb24:
      return pixels * 3;
    case kArgb1555:
    case kRgb565:
    case kArgb4444:
      return pixels * 2;
    case kDxt1:
      return blocks * 8;
    case kDxt3:
    case kDxt5:
      return blocks * 16;
    default:
      return 0;
  }
}

// Each level halves both sides, never below 1. A 64x64 DXT1 image with 3 mipmaps is 2048 + 512 +
// 128 + 32 = 2720 bytes.
uint64_t FshImageBytes(uint8_t format, uint32_t width, uint32_t height, unsigned mipmaps) {
  uint64_t total = 0;
  for (unsigned level = 0; level <= mipmaps; ++level) {
    total += FshLevelBytes(format, width, height);
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
  return total;
}

RgbaImage DecodeFshPixels(uint8_t format, const uint8_t* data, size_t size, uint32_t width,
                          uint32_t height, const FshPalette* palette) {
  if (!IsFshImageFormat(format)) throw Error("image format " + Hex(format) + " is not known");
  if (width == 0 || height == 0) throw Error("the image has no pixels");
  // Only the first level's size is checked, because this decodes one level.
  if (size < FshLevelBytes(format, width, height))
    throw Error("the pixel data is shorter than a " + std::to_string(width) + "x" +
                std::to_string(height) + " " + FshFormatName(format) + " image");
  if (format == kIndexed && !palette) throw Error("the 8-bit image has no palette");
  RgbaImage image;
  image.width = width;
  image.height = height;
  // resize zero-fills, so a pixel that the loop does not write stays transparent black.
  image.pixels.resize(size_t{width} * height * 4);
  if (IsFshDxtFormat(format)) {
    DecodeDxt(format, data, image);
    return image;
  }
  const size_t count = size_t{width} * height;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* out = &image.pixels[i * 4];
    switch (format) {
      case kIndexed: {
        const size_t entry = size_t{data[i]} * 4;
        // An index past the end of a short palette leaves the pixel at zero instead of reading
        // outside the palette.
        if (entry + 4 <= palette->size()) std::copy_n(&(*palette)[entry], 4, out);
        break;
      }
      case kArgb32:
        // Stored bytes are blue, green, red, alpha; they are swapped into RGBA order here and back
        // again in EncodeFshPixels.
        out[0] = data[i * 4 + 2], out[1] = data[i * 4 + 1], out[2] = data[i * 4];
        out[3] = data[i * 4 + 3];
        break;
      case kRgb24:
        out[0] = data[i * 3 + 2], out[1] = data[i * 3 + 1], out[2] = data[i * 3], out[3] = 255;
        break;
      case kArgb1555:
        Argb1555(Load16(data + i * 2), out);
        break;
      case kRgb565:
        Rgb565(Load16(data + i * 2), out);
        break;
      case kArgb4444: {
        const unsigned word = Load16(data + i * 2);
        out[0] = Expand((word >> 8) & 15, 4), out[1] = Expand((word >> 4) & 15, 4);
        out[2] = Expand(word & 15, 4), out[3] = Expand(word >> 12, 4);
        break;
      }
    }
  }
  return image;
}

std::vector<uint8_t> EncodeFshPixels(uint8_t format, const RgbaImage& image,
                                     const FshPalette* palette) {
  if (!IsFshImageFormat(format)) throw Error("image format " + Hex(format) + " is not known");
  // The buffer must hold exactly width times height four-byte pixels.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t{image.width} * image.height * 4)
    throw Error("the image to encode has no pixels or a wrong pixel buffer");
  // At least one whole palette entry is required for NearestEntry to have a candidate.
  if (format == kIndexed && (!palette || palette->size() < 4))
    throw Error("the 8-bit image has no palette");
  if (IsFshDxtFormat(format)) return EncodeDxt(format, image);
  const size_t count = size_t{image.width} * image.height;
  std::vector<uint8_t> out(FshLevelBytes(format, image.width, image.height));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = &image.pixels[i * 4];
    switch (format) {
      case kIndexed:
        out[i] = static_cast<uint8_t>(NearestEntry(*palette, in));
        break;
      case kArgb32:
        out[i * 4] = in[2], out[i * 4 + 1] = in[1], out[i * 4 + 2] = in[0], out[i * 4 + 3] = in[3];
        break;
      case kRgb24:
        out[i * 3] = in[2], out[i * 3 + 1] = in[1], out[i * 3 + 2] = in[0];
        break;
      case kArgb1555:
        // Alpha of 128 or more sets the single alpha bit; anything lower clears it.
        Store16(&out[i * 2], (in[3] >= 128 ? 0x8000u : 0) | (Reduce(in[0], 5) << 10) |
                                 (Reduce(in[1], 5) << 5) | Reduce(in[2], 5));
        break;
      case kRgb565:
        Store16(&out[i * 2], (Reduce(in[0], 5) << 11) | (Reduce(in[1], 6) << 5) | Reduce(in[2], 5));
        break;
      case kArgb4444:
        Store16(&out[i * 2], (Reduce(in[3], 4) << 12) | (Reduce(in[0], 4) << 8) |
                                 (Reduce(in[1], 4) << 4) | Reduce(in[2], 4));
        break;
    }
  }
  return out;
}

// Each output pixel is the rounded mean of a 2x2 square, so 10, 11, 12 and 13 give (46+2)/4 = 12.
// An odd last column or row is clamped and counts twice, and a side of 1 stays 1.
RgbaImage HalveImage(const RgbaImage& image) {
  RgbaImage half;
  half.width = std::max(1u, image.width / 2);
  half.height = std::max(1u, image.height / 2);
  half.pixels.resize(size_t{half.width} * half.height * 4);
  for (uint32_t y = 0; y < half.height; ++y) {
    for (uint32_t x = 0; x < half.width; ++x) {
      const uint32_t x0 = std::min(x * 2, image.width - 1),
                     x1 = std::min(x * 2 + 1, image.width - 1);
      const uint32_t y0 = std::min(y * 2, image.height - 1),
                     y1 = std::min(y * 2 + 1, image.height - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](uint32_t px, uint32_t py) {
          return unsigned{image.pixels[(size_t{py} * image.width + px) * 4 + c]};
        };
        half.pixels[(size_t{y} * half.width + x) * 4 + c] =
            static_cast<uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
      }
    }
  }
  return half;
}

// Expands any of the five palette formats into four RGBA bytes per entry.
FshPalette DecodeFshPalette(uint8_t format, const uint8_t* data, size_t size, uint32_t count) {
  size_t entry_bytes = 0;
  switch (format) {
    case 0x22:
    case 0x24:
      entry_bytes = 3;
      break;
    case 0x2A:
      entry_bytes = 4;
      break;
    case 0x29:
    case 0x2D:
      entry_bytes = 2;
      break;
    default:
      throw Error("palette format " + Hex(format) + " is not known");
  }
  // A count of 0 or above 256 is read as a full 256 entries.
  if (count == 0 || count > 256) count = 256;
  if (size < count * entry_bytes)
    throw Error("the palette is shorter than its " + std::to_string(count) + " entries");
  FshPalette palette(size_t{count} * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = data + i * entry_bytes;
    uint8_t* out = &palette[i * 4];
    switch (format) {
      case 0x22:  // VGA palette: six bits per channel
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<uint8_t>((in[c] & 63) << 2 | (in[c] & 63) >> 4);
        out[3] = 255;
        break;
      case 0x24:
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        break;
      case 0x2A:
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        break;
      case 0x29:
        Rgb565(Load16(in), out);
        break;
      case 0x2D:
        Argb1555(Load16(in), out);
        break;
    }
  }
  return palette;
}

std::vector<uint8_t> EncodeFshPalette(uint8_t format, const FshPalette& palette) {
  // One encoded entry per whole four-byte palette entry; an unknown format throws on the first
  // entry, so an empty palette encodes to nothing in any format.
  const size_t count = palette.size() / 4;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = &palette[i * 4];
    switch (format) {
      case 0x22:
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(Reduce(in[c], 6)));
        break;
      case 0x24:
        out.insert(out.end(), {in[2], in[1], in[0]});
        break;
      case 0x2A:
        out.insert(out.end(), {in[2], in[1], in[0], in[3]});
        break;
      case 0x29:
        out.resize(out.size() + 2);
        Store16(&out[out.size() - 2],
                (Reduce(in[0], 5) << 11) | (Reduce(in[1], 6) << 5) | Reduce(in[2], 5));
        break;
      case 0x2D:
        out.resize(out.size() + 2);
        Store16(&out[out.size() - 2], (in[3] >= 128 ? 0x8000u : 0) | (Reduce(in[0], 5) << 10) |
                                          (Reduce(in[1], 5) << 5) | Reduce(in[2], 5));
        break;
      default:
        throw Error("palette format " + Hex(format) + " is not known");
    }
  }
  return out;
}

// True only when every pixel matches some entry exactly in all four channels; each colour is
// packed into a 32-bit key for the set lookup.
bool FitsPalette(const RgbaImage& image, const FshPalette& palette) {
  auto key = [](const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  };
  std::unordered_set<uint32_t> colours;
  for (size_t i = 0; i + 4 <= palette.size(); i += 4) colours.insert(key(&palette[i]));
  for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4) {
    if (!colours.count(key(&image.pixels[i]))) return false;
  }
  return true;
}

// Returns exactly entries four-byte entries, and those with no box stay zero, as does the whole
// palette for an empty image or zero entries.
FshPalette QuantizePalette(const RgbaImage& image, size_t entries) {
  using Colour = std::array<uint8_t, 4>;
  std::vector<Colour> pixels(image.pixels.size() / 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    std::copy_n(&image.pixels[i * 4], 4, pixels[i].begin());
  // Median cut: the box with the widest channel range is split at its median
  // until there are enough boxes or none can be split.
  struct Box {
    size_t begin, end;
    int channel = 0, range = 0;  // the channel of the widest range, and that range
  };
  auto measure = [&](Box box) {
    for (int c = 0; c < 4; ++c) {
      uint8_t low = 255, high = 0;
      for (size_t i = box.begin; i < box.end; ++i) {
        low = std::min(low, pixels[i][c]);
        high = std::max(high, pixels[i][c]);
      }
      // The strict comparison keeps the earlier channel on ties, so red wins over equal green,
      // blue and alpha ranges.
      if (high - low > box.range) box.range = high - low, box.channel = c;
    }
    return box;
  };
  std::vector<Box> boxes;
  if (!pixels.empty() && entries > 0) boxes.push_back(measure({0, pixels.size()}));
  while (boxes.size() < entries) {
    auto chosen = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.range < b.range; });
    // The widest box is uniform, so all boxes are and further splits would repeat colours.
    if (chosen->range == 0) break;
    const Box box = *chosen;
    // The split is by pixel count, not by value. A box is chosen only with a range above zero, so
    // it holds at least two pixels and neither half is empty.
    const size_t middle = box.begin + (box.end - box.begin) / 2;
    std::nth_element(
        pixels.begin() + box.begin, pixels.begin() + middle, pixels.begin() + box.end,
        [&](const Colour& a, const Colour& b) { return a[box.channel] < b[box.channel]; });
    *chosen = measure({box.begin, middle});
    boxes.push_back(measure({middle, box.end}));
  }
  FshPalette palette(entries * 4, 0);
  for (size_t b = 0; b < boxes.size(); ++b) {
    for (int c = 0; c < 4; ++c) {
      uint64_t sum = 0;
      for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) sum += pixels[i][c];
      const uint64_t count = boxes[b].end - boxes[b].begin;
      // Each entry is the rounded mean of its box's pixels; count is never zero, since boxes
      // always hold at least one pixel.
      palette[b * 4 + c] = static_cast<uint8_t>((sum + count / 2) / count);
    }
  }
  return palette;
}

}  // namespace vestrak
