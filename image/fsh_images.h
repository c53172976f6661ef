// The images of an FSH file as RGBA pictures: what texture export, the
// gallery and the PNG import read. Pure functions on bytes in memory.
#ifndef VESTRAK_IMAGE_FSH_IMAGES_H_
#define VESTRAK_IMAGE_FSH_IMAGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/fsh_file.h"
#include "image/fsh_pixels.h"
#include "image/png_codec.h"

namespace vestrak {

struct FshImageView {
  std::string name;         // the directory entry's 4 name bytes
  uint8_t format = 0;       // the record id without the compressed flag
  std::string format_name;  // FshFormatName(format)
  uint32_t width = 0, height = 0;
  std::optional<RgbaImage> image;  // the full-size level; none when unreadable
  std::string error;               // why image is missing
};

// One view per image entry, in directory order; palette entries (record ids
// 0x22-0x2D, such as the global "!pal") are not images. Raises vestrak::Error
// only when fsh is not FSH data at all.
std::vector<FshImageView> DecodeFshImages(const std::vector<uint8_t>& fsh);

// Whether the entry holds an image rather than a palette.
bool IsFshImageEntry(const FshEntry& entry);

// The palette an 8-bit image of entry `index` uses: a palette block in its own
// chain, else the first entry named "!pal" that starts with a palette block.
// Null when there is none; *error says why a palette found cannot be read.
std::optional<FshPalette> FindFshPalette(const FshFile& file, size_t index, std::string* error);

// The pixel bytes of an image's first block (every level), RefPack-decoded when
// the compressed flag is set. Raises when they cannot be read.
std::vector<uint8_t> FshPixelBytes(const FshBlock& block, const FshImageHeader& header);

// The full-size level of entry `index`, or raises vestrak::Error with the reason.
RgbaImage DecodeFshEntryImage(const FshFile& file, size_t index);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_IMAGES_H_
