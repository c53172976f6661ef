#include "image/png_codec.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>

#include "base/error.h"
#include "image/stb_image_allocator.h"

namespace vestrak {
namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// What a PNG's decoding may allocate: kDecodeBytesPerPixel for each pixel it
// declares, twice the file and kDecodeSpareBytes more.
constexpr uint64_t kDecodeBytesPerPixel = 64;
constexpr uint64_t kDecodeSpareBytes = 64 << 10;

}  // namespace

std::vector<uint8_t> EncodePng(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide)
    throw Error("PNG: cannot write an image of " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + " pixels");
  if (image.pixels.size() != size_t{image.width} * image.height * 4)
    throw Error("PNG: the pixel buffer does not match the image size");
  std::vector<uint8_t> out;
  const int written = stbi_write_png_to_func(AppendBytes, &out, static_cast<int>(image.width),
                                             static_cast<int>(image.height), 4, image.pixels.data(),
                                             static_cast<int>(image.width * 4));
  if (!written) throw Error("PNG: the image could not be encoded");
  return out;
}

PngSize ReadPngSize(const uint8_t* data, size_t size, const std::string& label) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    throw Error(label + ": not a PNG image (the PNG signature is missing)");
  if (size > INT_MAX) throw Error(label + ": not a readable PNG image (file too large)");
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels))
    throw Error(label + ": not a readable PNG image (" + stbi_failure_reason() + ")");
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxImageSide ||
      static_cast<uint32_t>(height) > kMaxImageSide ||
      uint64_t(width) * uint64_t(height) > kMaxImagePixels)
    throw Error(label + ": PNG image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is larger than a texture can be");
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

RgbaImage DecodePng(const uint8_t* data, size_t size, const std::string& label) {
  const PngSize declared = ReadPngSize(data, size, label);
  // stb gathers the compressed data (in a buffer of at most twice its size),
  // inflates it into a buffer of the rows' size, which it doubles while data
  // goes on, and converts the rows. The most a valid PNG takes, 16-bit RGBA
  // interlaced (whose rows run past stb's first guess, so the buffer doubles
  // once), is 44 bytes a pixel in all; data that inflates past what the pixels
  // need meets the limit instead of taking gigabytes.
  const uint64_t pixels_count = uint64_t{declared.width} * declared.height;
  StbImageAllocationLimit limit(kDecodeBytesPerPixel * pixels_count + 2 * uint64_t{size} +
                                kDecodeSpareBytes);
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
  if (!pixels && limit.exceeded())
    throw Error(label + ": not a readable PNG image (its image data inflates to far more than " +
                std::to_string(declared.width) + "x" + std::to_string(declared.height) +
                " pixels need)");
  if (!pixels) throw Error(label + ": not a readable PNG image (" + stbi_failure_reason() + ")");
  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.pixels.assign(pixels, pixels + size_t{image.width} * image.height * 4);
  stbi_image_free(pixels);
  return image;
}

}  // namespace vestrak
