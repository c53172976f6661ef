/*
 * Answers questions about FSH formats and converts levels and palettes between stored bytes and
 * RGBA8. Format queries and size calculations look codes up in the descriptor tables.
 * DecodeFshPixels and EncodeFshPixels check sizes and the palette, then hand the level to the
 * descriptor's function. HalveImage makes the next smaller mipmap level from a given one, and
 * FitsPalette and QuantizePalette test and build palettes for indexed images.
 */
#include "image/fsh_pixels.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

#include "base/error.h"

namespace vestrak {
namespace {

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

bool IsFshImageFormat(uint8_t format) { return FindFshPixelFormat(format) != nullptr; }

// A plain range test, wider than the palette table: 0x23, for one, counts as a palette here
// although DecodeFshPalette does not know it.
bool IsFshPaletteFormat(uint8_t format) { return format >= 0x22 && format <= 0x2D; }

bool IsFshDxtFormat(uint8_t format) {
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  return descriptor && descriptor->block_compressed;
}

bool IsFshIndexedFormat(uint8_t format) {
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  return descriptor && descriptor->indexed;
}

std::string FshFormatName(uint8_t format) {
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  return descriptor ? descriptor->name : "unknown " + Hex(format);
}

// DXT sizes count 4x4 blocks, rounded up: a 5x3 DXT1 level is 2x1 blocks of 8 bytes, 16 in all,
// where A8R8G8B8 takes 5*3*4 = 60.
uint64_t FshLevelBytes(uint8_t format, uint32_t width, uint32_t height) {
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  if (!descriptor) return 0;
  if (descriptor->block_compressed)
    return uint64_t{(width + 3) / 4} * ((height + 3) / 4) * descriptor->bytes;
  return uint64_t{width} * height * descriptor->bytes;
}

// Level 0 plus `mipmaps` more: an 8x4 A8R8G8B8 image with 2 mipmaps counts 8x4, 4x2 and 2x1, that
// is 128 + 32 + 8 = 168 bytes.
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
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  if (!descriptor) throw Error("image format " + Hex(format) + " is not known");
  if (width == 0 || height == 0) throw Error("the image has no pixels");
  // size may be larger than one level, since a caller can pass the bytes of every level; only the
  // first level is read.
  if (size < FshLevelBytes(format, width, height))
    throw Error("the pixel data is shorter than a " + std::to_string(width) + "x" +
                std::to_string(height) + " " + descriptor->name + " image");
  if (descriptor->indexed && !palette) throw Error("the 8-bit image has no palette");
  RgbaImage image;
  image.width = width;
  image.height = height;
  // resize zero-fills, and that is what leaves a pixel with an out-of-range palette index
  // transparent black.
  image.pixels.resize(size_t{width} * height * 4);
  descriptor->decode(data, palette, image);
  return image;
}

std::vector<uint8_t> EncodeFshPixels(uint8_t format, const RgbaImage& image,
                                     const FshPalette* palette) {
  const FshPixelFormat* descriptor = FindFshPixelFormat(format);
  if (!descriptor) throw Error("image format " + Hex(format) + " is not known");
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t{image.width} * image.height * 4)
    throw Error("the image to encode has no pixels or a wrong pixel buffer");
  // Fewer than 4 bytes hold no whole entry for NearestEntry to choose.
  if (descriptor->indexed && (!palette || palette->size() < 4))
    throw Error("the 8-bit image has no palette");
  std::vector<uint8_t> out(FshLevelBytes(format, image.width, image.height));
  descriptor->encode(image, palette, out.data());
  return out;
}

RgbaImage HalveImage(const RgbaImage& image) {
  RgbaImage half;
  half.width = std::max(1u, image.width / 2);
  half.height = std::max(1u, image.height / 2);
  half.pixels.resize(size_t{half.width} * half.height * 4);
  for (uint32_t y = 0; y < half.height; ++y) {
    for (uint32_t x = 0; x < half.width; ++x) {
      // Each output pixel averages a 2x2 square, rounded by the +2, and indexes past an odd edge
      // are clamped. Width 5 halves to 2 and reads columns 0-3, so column 4 drops out; width 1
      // stays 1 and reads column 0 twice.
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

FshPalette DecodeFshPalette(uint8_t format, const uint8_t* data, size_t size, uint32_t count) {
  const FshPaletteFormat* descriptor = FindFshPaletteFormat(format);
  if (!descriptor) throw Error("palette format " + Hex(format) + " is not known");
  // A count of 0 or above 256 reads a full 256 entries.
  if (count == 0 || count > 256) count = 256;
  if (size < count * descriptor->entry_bytes)
    throw Error("the palette is shorter than its " + std::to_string(count) + " entries");
  FshPalette palette(size_t{count} * 4);
  for (size_t i = 0; i < count; ++i)
    descriptor->decode(data + i * descriptor->entry_bytes, &palette[i * 4]);
  return palette;
}

std::vector<uint8_t> EncodeFshPalette(uint8_t format, const FshPalette& palette) {
  const size_t count = palette.size() / 4;
  const FshPaletteFormat* descriptor = FindFshPaletteFormat(format);
  // An empty palette has no entry to store, in any format.
  if (!descriptor && count > 0) throw Error("palette format " + Hex(format) + " is not known");
  std::vector<uint8_t> out(descriptor ? count * descriptor->entry_bytes : 0);
  for (size_t i = 0; i < count; ++i)
    descriptor->encode(&palette[i * 4], &out[i * descriptor->entry_bytes]);
  return out;
}

bool FitsPalette(const RgbaImage& image, const FshPalette& palette) {
  // RGBA is packed into one word, so a match must be exact in all four channels; an empty image
  // fits any palette.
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
  // Takes the box by value with range 0 and returns it filled in. The strict > keeps the first of
  // equally wide channels, R before G, B and A.
  auto measure = [&](Box box) {
    for (int c = 0; c < 4; ++c) {
      uint8_t low = 255, high = 0;
      for (size_t i = box.begin; i < box.end; ++i) {
        low = std::min(low, pixels[i][c]);
        high = std::max(high, pixels[i][c]);
      }
      if (high - low > box.range) box.range = high - low, box.channel = c;
    }
    return box;
  };
  std::vector<Box> boxes;
  if (!pixels.empty() && entries > 0) boxes.push_back(measure({0, pixels.size()}));
  // Each round splits the widest box. With entries 0 the loop never runs and the palette is empty.
  while (boxes.size() < entries) {
    auto chosen = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.range < b.range; });
    // A widest range of 0 means every box holds a single colour, so further splits would only
    // repeat entries; the unused entries stay zero.
    if (chosen->range == 0) break;
    const Box box = *chosen;
    // nth_element puts the median at middle with no larger value of the channel before it, so the
    // two halves split the box by that channel: 10 pixels split 5 and 5, 7 pixels split 3 and 4.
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
      // Each entry is its box's mean, rounded: channel values 10, 11 and 13 give (34 + 1) / 3 =
      // 11.
      palette[b * 4 + c] = static_cast<uint8_t>((sum + count / 2) / count);
    }
  }
  return palette;
}

}  // namespace vestrak
