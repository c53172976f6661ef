// New pixels for an image of an FSH file, stored the way the image was: the
// same format, size and header, every mipmap level computed again from the new
// picture, attached blocks left as they are.
#ifndef VESTRAK_IMAGE_FSH_IMAGE_WRITER_H_
#define VESTRAK_IMAGE_FSH_IMAGE_WRITER_H_

#include <cstddef>
#include <cstdint>

#include "image/fsh_file.h"
#include "image/png_codec.h"

namespace vestrak {

// Replaces the pixels of image entry `index` of file by image. Returns false,
// changing nothing, when image is exactly what the stored image decodes to (so
// an unchanged picture leaves the bytes as they were). Raises vestrak::Error,
// changing nothing, when image's size differs from the stored one ("the PNG is
// 100x80 pixels, the image 128x128") or the stored image cannot be decoded.
//
// The first block keeps its 16-byte header; its levels are encoded anew (DXT
// with the high-quality encoder) and bytes stored after the levels are kept;
// a block with the compressed flag is RefPack-compressed again. An 8-bit image
// whose new colours are not all in its palette gets a palette quantised to the
// same entry count when the palette is its own (a block of its chain); a
// palette shared through "!pal" is kept and each pixel takes its nearest entry.
bool ReplaceFshImage(FshFile& file, size_t index, const RgbaImage& image);

// Raises the error ReplaceFshImage raises for a picture of width x height when
// image entry `index` of file has another size; what its header says is enough,
// so a PNG can be checked before its pixels are decoded. An entry whose header
// cannot be read passes: ReplaceFshImage says why.
void CheckFshImageSize(const FshFile& file, size_t index, uint32_t width, uint32_t height);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_IMAGE_WRITER_H_
