#include "image/fsh_image_writer.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "codecs/refpack.h"
#include "image/fsh_images.h"

namespace vestrak {
namespace {

std::string Size(uint32_t width, uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Every level of image in format: the image, then `mipmaps` halvings.
std::vector<uint8_t> EncodeLevels(uint8_t format, RgbaImage image, unsigned mipmaps,
                                  const FshPalette* palette) {
  std::vector<uint8_t> levels = EncodeFshPixels(format, image, palette);
  for (unsigned level = 0; level < mipmaps; ++level) {
    image = HalveImage(image);
    const std::vector<uint8_t> next = EncodeFshPixels(format, image, palette);
    levels.insert(levels.end(), next.begin(), next.end());
  }
  return levels;
}

// The palette block of the entry's own chain, or none.
FshBlock* OwnPaletteBlock(FshEntry& entry) {
  for (size_t b = 1; b < entry.blocks.size(); ++b) {
    if (IsFshPaletteFormat(entry.blocks[b].format())) return &entry.blocks[b];
  }
  return nullptr;
}

// Writes palette into its block, in the block's format; false when the block
// cannot take it (compressed, or too short for its entries).
bool StorePalette(FshBlock& block, const FshPalette& palette) {
  FshImageHeader header;
  if (!ReadFshImageHeader(block, header) || header.compressed()) return false;
  const std::vector<uint8_t> stored = EncodeFshPalette(header.format(), palette);
  if (block.bytes.size() < kFshImageHeaderSize + stored.size()) return false;
  std::copy(stored.begin(), stored.end(), block.bytes.begin() + kFshImageHeaderSize);
  return true;
}

}  // namespace

void CheckFshImageSize(const FshFile& file, size_t index, uint32_t width, uint32_t height) {
  const FshEntry& entry = file.entries[index];
  FshImageHeader header;
  if (entry.blocks.empty() || !ReadFshImageHeader(entry.blocks.front(), header)) return;
  if (width != header.width || height != header.height)
    throw Error("the PNG is " + Size(width, height) + " pixels, the image " +
                Size(header.width, header.height));
}

bool ReplaceFshImage(FshFile& file, size_t index, const RgbaImage& image) {
  CheckFshImageSize(file, index, image.width, image.height);
  const RgbaImage stored = DecodeFshEntryImage(file, index);
  if (image.pixels == stored.pixels) return false;

  FshEntry& entry = file.entries[index];
  FshBlock& block = entry.blocks.front();
  FshImageHeader header;
  ReadFshImageHeader(block, header);  // DecodeFshEntryImage read it already
  std::optional<FshPalette> palette;
  FshBlock* own_palette = nullptr;
  std::optional<FshBlock> own_palette_bytes;
  if (IsFshIndexedFormat(header.format())) {
    palette = FindFshPalette(file, index, nullptr);
    own_palette = OwnPaletteBlock(entry);
    if (own_palette && !FitsPalette(image, *palette)) {
      const FshPalette quantised = QuantizePalette(image, palette->size() / 4);
      FshBlock updated = *own_palette;
      if (StorePalette(updated, quantised)) {
        // The pixels take the entries as stored, which may hold fewer bits.
        FshImageHeader palette_header;
        ReadFshImageHeader(updated, palette_header);
        palette =
            DecodeFshPalette(palette_header.format(), updated.bytes.data() + kFshImageHeaderSize,
                             updated.bytes.size() - kFshImageHeaderSize, palette_header.width);
        own_palette_bytes = std::move(updated);
      }
    }
  }
  const std::vector<uint8_t> old_pixels = FshPixelBytes(block, header);
  std::vector<uint8_t> pixels =
      EncodeLevels(header.format(), image, header.mipmaps(), palette ? &*palette : nullptr);
  // The block keeps its size: what followed the levels stays, levels the old
  // data had no room for are left out.
  if (pixels.size() < old_pixels.size())
    pixels.insert(pixels.end(), old_pixels.begin() + pixels.size(), old_pixels.end());
  pixels.resize(old_pixels.size());
  if (header.compressed()) pixels = RefPackCompress(pixels.data(), pixels.size());

  std::vector<uint8_t> bytes(block.bytes.begin(), block.bytes.begin() + kFshImageHeaderSize);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  block.bytes = std::move(bytes);
  if (own_palette_bytes) *own_palette = std::move(*own_palette_bytes);
  return true;
}

}  // namespace vestrak
