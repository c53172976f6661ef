// Thumbnails: an image scaled down to fit a square of a given side.
#ifndef VESTRAK_IMAGE_THUMBNAIL_H_
#define VESTRAK_IMAGE_THUMBNAIL_H_

#include <cstdint>

#include "image/png_codec.h"

namespace vestrak {

// image scaled down so that its longer side is max_side (the aspect kept, each
// side rounded, at least 1); an image that fits already comes back as it is.
// Each thumbnail pixel averages the pixels it covers, their colours weighted by
// their alpha so that fully transparent pixels lend it no colour. Raises
// vestrak::Error when image's pixels do not hold width * height RGBA values.
RgbaImage Thumbnail(const RgbaImage& image, uint32_t max_side);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_THUMBNAIL_H_
