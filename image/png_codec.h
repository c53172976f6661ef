// PNG files of RGBA images: what texture export writes and import reads. The
// PNG itself is untrusted input; damage raises vestrak::Error.
#ifndef VESTRAK_IMAGE_PNG_CODEC_H_
#define VESTRAK_IMAGE_PNG_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestrak {

// RGBA8 pixels, rows from top to bottom: pixels.size() == width * height * 4.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Largest side of an image the codec reads or writes; the FSH fields are 16-bit.
constexpr uint32_t kMaxImageSide = 65535;
// Largest pixel count read from a PNG (a 8192x8192 texture), so that a small
// damaged file cannot ask for gigabytes.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;

// A PNG of 8-bit RGBA. Raises for an image with no pixels, a pixel buffer of
// the wrong size or a side above kMaxImageSide.
std::vector<uint8_t> EncodePng(const RgbaImage& image);

// The size a PNG's header declares, read without inflating any image data, so
// that a PNG of the wrong size is refused before it costs memory. Raises as
// DecodePng does for data that is not PNG, a damaged header or too large a size.
struct PngSize {
  uint32_t width = 0, height = 0;
};
PngSize ReadPngSize(const uint8_t* data, size_t size, const std::string& label);

// Any PNG (grey, palette, RGB, alpha, 16-bit), converted to RGBA8. label names
// the data in messages: "<label>: not a readable PNG image (<reason>)". Raises
// for data that is not PNG, for images with a side above kMaxImageSide or more than
// kMaxImagePixels, and for image data that inflates to far more than its pixels
// need (the decoding's memory is held to a few times the picture's size).
RgbaImage DecodePng(const uint8_t* data, size_t size, const std::string& label);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_PNG_CODEC_H_
