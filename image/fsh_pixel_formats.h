// The pixel formats of FSH images and palettes, one descriptor each: what every
// question about a format ("is it DXT?", "how many bytes does a level take?",
// "how is a pixel stored?") reads. Stored words are little-endian.
//
//   image formats                           bytes per pixel / per 4x4 block
//   0x7B 8-bit index into a palette         1
//   0x7D A8R8G8B8                           4  (stored B G R A)
//   0x7F R8G8B8                             3  (stored B G R)
//   0x7E A1R5G5B5   0x78 R5G6B5   0x6D A4R4G4B4   2
//   0x60 DXT1                               8 per block
//   0x61 DXT3   0x62 DXT5                   16 per block
//
//   palette formats (entry count in the block's width field)
//   0x22 R G B with 6 bits per channel (VGA)   0x24 B G R   0x2A B G R A
//   0x29 R5G6B5   0x2D A1R5G5B5
#ifndef VESTRAK_IMAGE_FSH_PIXEL_FORMATS_H_
#define VESTRAK_IMAGE_FSH_PIXEL_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/png_codec.h"

namespace vestrak {

// A palette as RGBA8 quadruples, one per entry.
using FshPalette = std::vector<uint8_t>;

struct FshPixelFormat {
  uint8_t code;
  const char* name;
  // Bytes per pixel, or per 4x4 block of pixels when block_compressed.
  unsigned bytes;
  bool block_compressed;  // DXT
  bool indexed;           // 8-bit indexes into a palette, which decoding and encoding need
  // One level of image.width x image.height pixels: decode fills image.pixels
  // from data, which holds the level's bytes; encode writes them to out. The
  // palette is given for an indexed format (encode: at least one entry).
  void (*decode)(const uint8_t* data, const FshPalette* palette, RgbaImage& image);
  void (*encode)(const RgbaImage& image, const FshPalette* palette, uint8_t* out);
};

struct FshPaletteFormat {
  uint8_t code;
  unsigned entry_bytes;
  void (*decode)(const uint8_t* entry, uint8_t* rgba);
  void (*encode)(const uint8_t* rgba, uint8_t* entry);
};

// Every image format above, in the order of the table.
std::span<const FshPixelFormat> FshPixelFormats();
// The descriptor of an image format, or null for a code that is none.
const FshPixelFormat* FindFshPixelFormat(uint8_t code);
// The descriptor of a palette format, or null for a code that is none.
const FshPaletteFormat* FindFshPaletteFormat(uint8_t code);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_PIXEL_FORMATS_H_
