// The FSH structure and its image decoders on arbitrary bytes: whatever parses
// writes back byte for byte, every image decodes or says why, and an edited
// picture goes back in without touching memory it should not. Damage must end
// in vestrak::Error, never in a crash, a hang or an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "image/fsh_file.h"
#include "image/fsh_image_writer.h"
#include "image/fsh_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::vector<uint8_t> input(data, data + size);
  vestrak::FshFile file;
  try {
    file = vestrak::ParseFsh(input, "fuzz");
  } catch (const vestrak::Error&) {
    return 0;
  }
  bool readable = true;
  for (const vestrak::FshEntry& entry : file.entries) readable = readable && entry.error.empty();
  if (readable && vestrak::WriteFsh(file) != input) __builtin_trap();

  for (size_t index = 0; index < file.entries.size() && index < 16; ++index) {
    try {
      vestrak::RgbaImage picture = vestrak::DecodeFshEntryImage(file, index);
      if (picture.pixels.size() != size_t{picture.width} * picture.height * 4) __builtin_trap();
      if (picture.pixels.size() > (1 << 20)) continue;
      for (size_t i = 0; i < picture.pixels.size(); i += 7) picture.pixels[i] ^= 0x5A;
      vestrak::ReplaceFshImage(file, index, picture);
      if (readable) vestrak::ParseFsh(vestrak::WriteFsh(file), "rebuilt");
    } catch (const vestrak::Error&) {
      // An image that cannot be decoded or written back is reported by its caller.
    }
  }
  return 0;
}
