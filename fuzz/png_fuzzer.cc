// The PNG reader on arbitrary bytes: a picture that reads comes back unchanged
// through the writer and the reader again. Damage must end in vestrak::Error,
// never in a crash, a hang or an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "image/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  vestrak::RgbaImage picture;
  try {
    picture = vestrak::DecodePng(data, size, "fuzz.png");
  } catch (const vestrak::Error&) {
    return 0;
  }
  if (picture.pixels.size() != size_t{picture.width} * picture.height * 4) __builtin_trap();
  if (picture.pixels.size() > (1 << 22)) return 0;
  const std::vector<uint8_t> png = vestrak::EncodePng(picture);
  if (vestrak::DecodePng(png.data(), png.size(), "again.png").pixels != picture.pixels)
    __builtin_trap();
  return 0;
}
