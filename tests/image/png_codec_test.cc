// PNG reading and writing: a round trip keeps every RGBA byte; damaged and
// foreign data give messages that name the file; image data that inflates past
// what its pixels need is refused, its declared size read without inflating.
#include "image/png_codec.h"

#include <gtest/gtest.h>

#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::ErrorOf;

TEST(PngCodecTest, RoundTripKeepsEveryByte) {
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
  EXPECT_EQ(ErrorOf([] { DecodePng(nullptr, 0, "e.png"); }),
            "e.png: not a PNG image (the PNG signature is missing)");
  const Bytes text = testing::ToBytes("GIF89a and more");
  EXPECT_EQ(ErrorOf([&] { DecodePng(text.data(), text.size(), "g.png"); }),
            "g.png: not a PNG image (the PNG signature is missing)");
  const Bytes cut(png.begin(), png.begin() + 40);
  EXPECT_TRUE(ErrorOf([&] {
                DecodePng(cut.data(), cut.size(), "cut.png");
              }).starts_with("cut.png: not a readable PNG image ("));
  EXPECT_EQ(ErrorOf([] {
              EncodePng(RgbaImage{2, 2, Bytes(3)});
            }),
            "PNG: the pixel buffer does not match the image size");
}

// Deflate bits, least significant first; Huffman codes go most significant first.
class BitWriter {
 public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
  }
  void PutCode(uint32_t code, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  Bytes Finish() {
    if (used_ != 0) out_.push_back(byte_);
    return out_;
  }

 private:
  void PutBit(uint32_t bit) {
    byte_ |= static_cast<uint8_t>(bit << used_);
    if (++used_ == 8) out_.push_back(byte_), byte_ = 0, used_ = 0;
  }
  Bytes out_;
  uint8_t byte_ = 0;
  int used_ = 0;
};

// A zlib stream of `size` zero bytes, one fixed-Huffman block: a literal 0, copies
// of 258 bytes from 1 back (13 bits each), the last few as literals.
Bytes ZlibZeros(size_t size) {
  BitWriter bits;
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // fixed codes
  size_t left = size;
  if (left > 0) bits.PutCode(0x30, 8), --left;  // literal 0
  for (; left >= 258; left -= 258) {
    bits.PutCode(0xC5, 8);  // length 258
    bits.PutCode(0, 5);     // distance 1
  }
  for (; left > 0; --left) bits.PutCode(0x30, 8);
  bits.PutCode(0, 7);  // end of block
  Bytes out{0x78, 0x01};
  const Bytes block = bits.Finish();
  out.insert(out.end(), block.begin(), block.end());
  const uint32_t adler = static_cast<uint32_t>(size % 65521) << 16 | 1;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

// A PNG of one IDAT chunk; the decoder does not check the chunks' CRCs, left 0.
Bytes PngOf(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace,
            const Bytes& zlib) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(data.size() >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), 4, 0);
  };
  Bytes header;
  for (uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(side >> shift));
  }
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  chunk("IHDR", header);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return out;
}

// The bytes of an interlaced image's rows: per pass, a filter byte per row.
size_t InterlacedRowBytes(uint32_t width, uint32_t height, size_t bytes_per_pixel) {
  static const uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  size_t total = 0;
  for (const auto& [x0, y0, dx, dy] : kPass) {
    const size_t columns = (width - x0 + dx - 1) / dx, rows = (height - y0 + dy - 1) / dy;
    if (columns > 0 && rows > 0) total += rows * (1 + columns * bytes_per_pixel);
  }
  return total;
}

TEST(PngCodecTest, ImageDataThatInflatesPastItsPixelsIsRefused) {
  // The most memory a valid PNG takes: 16-bit RGBA, interlaced. It still decodes.
  const Bytes rows = ZlibZeros(InterlacedRowBytes(300, 200, 8));
  const Bytes widest = PngOf(300, 200, 16, 6, 1, rows);
  const RgbaImage decoded = DecodePng(widest.data(), widest.size(), "wide.png");
  EXPECT_EQ(decoded.width, 300u);
  EXPECT_EQ(decoded.pixels, Bytes(300 * 200 * 4, 0));

  // 4x4 pixels whose 53 KB of data inflate to 8 MiB.
  const Bytes bomb = PngOf(4, 4, 8, 6, 0, ZlibZeros(8 << 20));
  EXPECT_EQ(ErrorOf([&] { DecodePng(bomb.data(), bomb.size(), "bomb.png"); }),
            "bomb.png: not a readable PNG image (its image data inflates to far more than 4x4 "
            "pixels need)");
}

TEST(PngCodecTest, ReadsTheDeclaredSizeWithoutInflating) {
  // 8192x8192 pixels declared, a few bytes of data: the size is all there is to read.
  const Bytes huge = PngOf(8192, 8192, 8, 6, 0, ZlibZeros(10));
  const PngSize size = ReadPngSize(huge.data(), huge.size(), "huge.png");
  EXPECT_EQ(size.width, 8192u);
  EXPECT_EQ(size.height, 8192u);
  EXPECT_TRUE(ErrorOf([&] {
                ReadPngSize(huge.data(), 20, "cut.png");
              }).starts_with("cut.png: not a readable PNG image ("));
}

}  // namespace
}  // namespace vestrak
