/*
 * Turns the image entries of a parsed FSH file into RGBA pictures. An entry's first block carries
 * the image header and the pixel bytes. FshPixelBytes unpacks those bytes and DecodeFshPixels
 * turns them into the full-size level. An indexed image first needs FindFshPalette, which looks in
 * the entry's own chain before the file's "!pal" entry. DecodeFshImages catches each entry's error
 * into its view, so one unreadable image leaves the others decoded.
 */
#include "image/fsh_images.h"

#include "base/error.h"
#include "codecs/refpack.h"

namespace vestrak {
namespace {

bool HasPaletteCode(const FshBlock& block) { return IsFshPaletteFormat(block.format()); }

FshPalette ReadPalette(const FshBlock& block) {
  FshImageHeader header;
  if (!ReadFshImageHeader(block, header)) throw Error("the palette block is cut short");
  const std::vector<uint8_t> data = FshPixelBytes(block, header);
  return DecodeFshPalette(header.format(), data.data(), data.size(), header.width);
}

}  // namespace

// An entry without blocks counts as an image, so DecodeFshImages lists it with its parse error
// rather than dropping it.
bool IsFshImageEntry(const FshEntry& entry) {
  return entry.blocks.empty() || !HasPaletteCode(entry.blocks.front());
}

// Block 0 is the image itself, so the search starts at 1. *error is written only when a palette it
// finds fails to read; DecodeFshEntryImage relies on it staying empty to report that no palette
// exists.
std::optional<FshPalette> FindFshPalette(const FshFile& file, size_t index, std::string* error) {
  try {
    const std::vector<FshBlock>& blocks = file.entries[index].blocks;
    for (size_t b = 1; b < blocks.size(); ++b)
      if (HasPaletteCode(blocks[b])) return ReadPalette(blocks[b]);
    for (const FshEntry& entry : file.entries) {
      if (entry.name == "!pal" && !entry.blocks.empty() && HasPaletteCode(entry.blocks.front()))
        return ReadPalette(entry.blocks.front());
    }
  } catch (const Error& e) {
    if (error) *error = e.what();
  }
  return std::nullopt;
}

std::vector<uint8_t> FshPixelBytes(const FshBlock& block, const FshImageHeader& header) {
  const uint8_t* data = block.bytes.data() + kFshImageHeaderSize;
  const size_t size = block.bytes.size() - kFshImageHeaderSize;
  if (!header.compressed()) return std::vector<uint8_t>(data, data + size);
  return RefPackDecompress(data, size, "the compressed pixel data");
}

RgbaImage DecodeFshEntryImage(const FshFile& file, size_t index) {
  const FshEntry& entry = file.entries[index];
  if (entry.blocks.empty()) throw Error(entry.error);
  FshImageHeader header;
  if (!ReadFshImageHeader(entry.blocks.front(), header))
    throw Error("its image header is cut short");
  // Checked before the palette search, so a zero-sized indexed image reports this rather than a
  // palette problem.
  if (header.width == 0 || header.height == 0) throw Error("the image has no pixels");
  std::optional<FshPalette> palette;
  if (IsFshIndexedFormat(header.format())) {
    std::string why;
    palette = FindFshPalette(file, index, &why);
    if (!palette) throw Error(why.empty() ? "the 8-bit image has no palette" : why);
  }
  const std::vector<uint8_t> pixels = FshPixelBytes(entry.blocks.front(), header);
  return DecodeFshPixels(header.format(), pixels.data(), pixels.size(), header.width, header.height,
                         palette ? &*palette : nullptr);
}

std::vector<FshImageView> DecodeFshImages(const std::vector<uint8_t>& fsh) {
  const FshFile file = ParseFsh(fsh, "FSH data");
  std::vector<FshImageView> views;
  for (size_t index = 0; index < file.entries.size(); ++index) {
    const FshEntry& entry = file.entries[index];
    if (!IsFshImageEntry(entry)) continue;
    FshImageView view;
    view.name = entry.name;
    FshImageHeader header;
    // Format and size come from the header even when decoding fails below, so the view still
    // describes a broken image.
    if (!entry.blocks.empty() && ReadFshImageHeader(entry.blocks.front(), header)) {
      view.format = header.format();
      view.width = header.width;
      view.height = header.height;
    }
    view.format_name = FshFormatName(view.format);
    try {
      view.image = DecodeFshEntryImage(file, index);
    } catch (const Error& e) {
      view.error = e.what();
    }
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace vestrak
