// The pixel and palette encodings of FSH images, between their stored bytes and
// RGBA8 (png_codec.h's RgbaImage). Stored words are little-endian.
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
// Decoding and encoding are pure and keep to their buffers; wrong sizes raise
// vestrak::Error.
#ifndef VESTRAK_CODECS_FSH_PIXELS_H_
#define VESTRAK_CODECS_FSH_PIXELS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/png_codec.h"

namespace vestrak {

// A palette as RGBA8 quadruples, one per entry.
using FshPalette = std::vector<uint8_t>;

bool IsFshImageFormat(uint8_t format);    // one of the image formats above
bool IsFshPaletteFormat(uint8_t format);  // any code 0x22-0x2D
bool IsFshDxtFormat(uint8_t format);
// "8-bit indexed", "A8R8G8B8", ..., "DXT5"; "unknown 0xNN" otherwise.
std::string FshFormatName(uint8_t format);

// Bytes of one level of width x height pixels; 0 for a format that is not an
// image format.
uint64_t FshLevelBytes(uint8_t format, uint32_t width, uint32_t height);
// Bytes of the level and `mipmaps` smaller levels after it, each side halved
// (never below 1).
uint64_t FshImageBytes(uint8_t format, uint32_t width, uint32_t height, unsigned mipmaps);

// Decodes one level from data, which must hold FshLevelBytes of it. palette is
// used by 0x7B only, where it must be given; an index past its end decodes as
// transparent black.
RgbaImage DecodeFshPixels(uint8_t format, const uint8_t* data, size_t size, uint32_t width,
                          uint32_t height, const FshPalette* palette);
// Encodes one level: DXT with the high-quality block encoder, 0x7B by the
// nearest palette entry (palette required), the others by rounding each channel.
std::vector<uint8_t> EncodeFshPixels(uint8_t format, const RgbaImage& image,
                                     const FshPalette* palette);

// The next smaller level: each side halved (never below 1), 2x2 averages.
RgbaImage HalveImage(const RgbaImage& image);

// The entries of a palette block's data (after its 16-byte header): count entries
// of palette format `format`. Raises when data is too short or the format unknown.
FshPalette DecodeFshPalette(uint8_t format, const uint8_t* data, size_t size, uint32_t count);
// The stored bytes of palette (its entries in palette format `format`); raises
// for a format not listed above.
std::vector<uint8_t> EncodeFshPalette(uint8_t format, const FshPalette& palette);

// Whether every pixel of image has its exact colour in palette.
bool FitsPalette(const RgbaImage& image, const FshPalette& palette);
// A palette of at most `entries` colours for image (median cut over RGBA),
// padded with transparent black to exactly `entries` entries.
FshPalette QuantizePalette(const RgbaImage& image, size_t entries);

}  // namespace vestrak

#endif  // VESTRAK_CODECS_FSH_PIXELS_H_
