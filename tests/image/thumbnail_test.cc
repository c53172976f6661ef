#include "image/thumbnail.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace vestrak {
namespace {

using testing::ErrorOf;

RgbaImage Solid(uint32_t width, uint32_t height) {
  return RgbaImage{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0x80)};
}

TEST(ThumbnailTest, FitsTheLongerSideKeepingTheAspect) {
  const struct {
    uint32_t width, height, max_side, expected_width, expected_height;
  } kCases[] = {
      {32, 32, 96, 32, 32},      // fits: as it is
      {96, 10, 96, 96, 10},      // fits exactly
      {300, 150, 96, 96, 48},    // halves
      {150, 300, 96, 48, 96},    // upright
      {97, 97, 96, 96, 96},      // just too big
      {1000, 1, 96, 96, 1},      // a line keeps one pixel
      {1, 4096, 96, 1, 96},      // and so does a column
      {1024, 1000, 96, 96, 94},  // rounded: 93.75
  };
  for (const auto& c : kCases) {
    const RgbaImage thumbnail = Thumbnail(Solid(c.width, c.height), c.max_side);
    EXPECT_EQ(thumbnail.width, c.expected_width) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail.height, c.expected_height) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail.pixels, std::vector<uint8_t>(thumbnail.pixels.size(), 0x80));
  }
}

TEST(ThumbnailTest, TransparentPixelsLendNoColour) {
  // 4x2 to 2x1: the left half opaque red beside transparent green, the right half
  // all transparent, white over black.
  using Pixel = std::vector<uint8_t>;
  const Pixel red = {255, 0, 0, 255}, clear_green = {0, 255, 0, 0},
              clear_white = {255, 255, 255, 0}, clear_black = {0, 0, 0, 0};
  RgbaImage image{4, 2, {}};
  for (const Pixel& pixel : {red, clear_green, clear_white, clear_white,     // row 0
                             clear_green, red, clear_black, clear_black}) {  // row 1
    image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
  }
  const RgbaImage thumbnail = Thumbnail(image, 2);
  ASSERT_EQ(thumbnail.width, 2u);
  ASSERT_EQ(thumbnail.height, 1u);
  EXPECT_EQ(thumbnail.pixels, (std::vector<uint8_t>{255, 0, 0, 128, 128, 128, 128, 0}));
}

TEST(ThumbnailTest, RefusesPixelsThatDoNotMatchTheSize) {
  RgbaImage image = Solid(200, 100);
  image.pixels.pop_back();
  EXPECT_EQ(ErrorOf([&] { Thumbnail(image, 96); }),
            "thumbnail: 200x100 image holds 79999 bytes of pixels");
}

}  // namespace
}  // namespace vestrak
