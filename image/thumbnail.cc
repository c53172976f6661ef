/*
 * Shrinks an RGBA image, keeping its aspect ratio, until its longer side is max_side. Each output
 * pixel averages the rectangle of source pixels it covers, weighting colour by alpha.
 */
#include "image/thumbnail.h"

#include <algorithm>

#include "base/error.h"

namespace vestrak {

namespace {

uint32_t ScaledSide(uint32_t side, uint32_t longer, uint32_t max_side) {
  // Rounded to nearest and at least 1: 1000x300 at max_side 256 gives 256x77, and 10000x1 at 100
  // gives 100x1.
  const uint64_t scaled = (uint64_t{side} * max_side + longer / 2) / longer;
  return static_cast<uint32_t>(std::max<uint64_t>(scaled, 1));
}

// The source pixels [first, last) that thumbnail pixel i of count covers.
std::pair<uint32_t, uint32_t> Span(uint32_t i, uint32_t count, uint32_t source) {
  // For 10 source pixels over 4 outputs the spans are [0,2), [2,5), [5,7) and [7,10).
  const auto first = static_cast<uint32_t>(uint64_t{i} * source / count);
  const auto last = static_cast<uint32_t>(uint64_t{i + 1} * source / count);
  return {first, std::max(last, first + 1)};
}

}  // namespace

RgbaImage Thumbnail(const RgbaImage& image, uint32_t max_side) {
  if (image.pixels.size() != uint64_t{image.width} * image.height * 4) {
    throw Error("thumbnail: " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " image holds " + std::to_string(image.pixels.size()) + " bytes of pixels");
  }
  const uint32_t longer = std::max(image.width, image.height);
  // An image already small enough, a 0x0 one included, is returned as a copy; this also keeps
  // longer from being 0 in ScaledSide.
  if (longer <= max_side) return image;

  RgbaImage out;
  out.width = ScaledSide(image.width, longer, max_side);
  out.height = ScaledSide(image.height, longer, max_side);
  out.pixels.resize(size_t{out.width} * out.height * 4);
  uint8_t* to = out.pixels.data();
  for (uint32_t y = 0; y < out.height; ++y) {
    const auto [y0, y1] = Span(y, out.height, image.height);
    for (uint32_t x = 0; x < out.width; ++x) {
      const auto [x0, x1] = Span(x, out.width, image.width);
      uint64_t weighted[3] = {}, plain[3] = {}, alpha = 0;
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const uint8_t* from = &image.pixels[(size_t{sy} * image.width + x0) * 4];
        for (uint32_t sx = x0; sx < x1; ++sx, from += 4) {
          for (int c = 0; c < 3; ++c) {
            // Weighting by alpha keeps transparent pixels from tinting edges: opaque red next to
            // transparent black averages to red 255, not 128.
            weighted[c] += uint64_t{from[c]} * from[3];
            plain[c] += from[c];
          }
          alpha += from[3];
        }
      }
      const uint64_t count = uint64_t{y1 - y0} * (x1 - x0);
      for (int c = 0; c < 3; ++c) {
        // Where every pixel is transparent the colour still averages, so that
        // a viewer that drops alpha sees the image's colour.
        *to++ = static_cast<uint8_t>(alpha > 0 ? (weighted[c] + alpha / 2) / alpha
                                               : (plain[c] + count / 2) / count);
      }
      *to++ = static_cast<uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

}  // namespace vestrak
