// The pixel and palette encodings of FSH images, between their stored bytes and
// RGBA8 (png_codec.h's RgbaImage), by the descriptors of fsh_pixel_formats.h.
// Decoding and encoding are pure and keep to their buffers; wrong sizes raise
// vestrak::Error.
#ifndef VESTRAK_IMAGE_FSH_PIXELS_H_
#define VESTRAK_IMAGE_FSH_PIXELS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/fsh_pixel_formats.h"
#include "image/png_codec.h"

namespace vestrak {

bool IsFshImageFormat(uint8_t format);    // one of the image formats of the table
bool IsFshPaletteFormat(uint8_t format);  // any code 0x22-0x2D
bool IsFshDxtFormat(uint8_t format);
bool IsFshIndexedFormat(uint8_t format);  // 8-bit indexes into a palette
// "8-bit indexed", "A8R8G8B8", ..., "DXT5"; "unknown 0xNN" otherwise.
std::string FshFormatName(uint8_t format);

// Bytes of one level of width x height pixels; 0 for a format that is not an
// image format.
uint64_t FshLevelBytes(uint8_t format, uint32_t width, uint32_t height);
// Bytes of the level and `mipmaps` smaller levels after it, each side halved
// (never below 1).
uint64_t FshImageBytes(uint8_t format, uint32_t width, uint32_t height, unsigned mipmaps);

// Decodes one level from data, which must hold FshLevelBytes of it. palette is
// used by the indexed format only, where it must be given; an index past its end decodes as
// transparent black.
RgbaImage DecodeFshPixels(uint8_t format, const uint8_t* data, size_t size, uint32_t width,
                          uint32_t height, const FshPalette* palette);
// Encodes one level: DXT with the high-quality block encoder, the indexed format
// by the nearest palette entry (palette required), the others by rounding each channel.
std::vector<uint8_t> EncodeFshPixels(uint8_t format, const RgbaImage& image,
                                     const FshPalette* palette);

// The next smaller level: each side halved (never below 1), 2x2 averages.
RgbaImage HalveImage(const RgbaImage& image);

// The entries of a palette block's data (after its 16-byte header): count entries
// of palette format `format`. Raises when data is too short or the format unknown.
FshPalette DecodeFshPalette(uint8_t format, const uint8_t* data, size_t size, uint32_t count);
// The stored bytes of palette (its entries in palette format `format`); raises
// for a format the table does not list.
std::vector<uint8_t> EncodeFshPalette(uint8_t format, const FshPalette& palette);

// Whether every pixel of image has its exact colour in palette.
bool FitsPalette(const RgbaImage& image, const FshPalette& palette);
// A palette of at most `entries` colours for image (median cut over RGBA),
// padded with transparent black to exactly `entries` entries.
FshPalette QuantizePalette(const RgbaImage& image, size_t entries);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_PIXELS_H_
