// PNG reading and writing: a round trip keeps every RGBA byte; damaged and
// foreign data give messages that name the file.
#include "codecs/png_codec.h"

#include <gtest/gtest.h>

#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::ErrorOf;

TEST(PngCodecTest, RoundTripKeepsEveryByte) {
  // 3 by 2 pixels at four bytes each need 24 bytes, and i * 11 makes all 24 values different.
  RgbaImage image{3, 2, {}};
  for (int i = 0; i < 24; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 11));
  const Bytes png = EncodePng(image);
  const RgbaImage back = DecodePng(png.data(), png.size(), "a.png");
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.pixels, image.pixels);
}

TEST(PngCodecTest, NamesDamage) {
  RgbaImage image{8, 8, Bytes(256, 0x5A)};
  const Bytes png = EncodePng(image);
  // An empty buffer fails the signature check with the same message as foreign data.
  EXPECT_EQ(ErrorOf([] { DecodePng(nullptr, 0, "e.png"); }),
            "e.png: not a PNG image (the PNG signature is missing)");
  const Bytes text = testing::ToBytes("GIF89a and more");
  EXPECT_EQ(ErrorOf([&] { DecodePng(text.data(), text.size(), "g.png"); }),
            "g.png: not a PNG image (the PNG signature is missing)");
  // Forty bytes keep the signature but cut what follows it, so the message changes to the
  // unreadable-image form.
  const Bytes cut(png.begin(), png.begin() + 40);
  EXPECT_TRUE(ErrorOf([&] {
                DecodePng(cut.data(), cut.size(), "cut.png");
              }).starts_with("cut.png: not a readable PNG image ("));
  EXPECT_EQ(ErrorOf([] {
              // A 2 by 2 image needs 16 bytes but gets 3, and an encoding error names no file.
              EncodePng(RgbaImage{2, 2, Bytes(3)});
            }),
            "PNG: the pixel buffer does not match the image size");
}

}  // namespace
}  // namespace vestrak
