// The tiles of the texture gallery: every image of every FSH texture found in a
// file system, a BIG archive or an FSH file, decoded and scaled down to a
// thumbnail. Who shows them (an HTML page) is apart from this.
#ifndef VESTRAK_ENGINE_TEXTURES_TEXTURE_GALLERY_H_
#define VESTRAK_ENGINE_TEXTURES_TEXTURE_GALLERY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/events.h"
#include "base/thread_pool.h"

namespace vestrak {

// The longer side of a thumbnail, in pixels. Smaller images keep their size;
// larger ones are scaled down to it, their aspect kept. 96 shows a kit or a face
// well enough to recognise it while a file system of many thousand images stays
// a page of a few kilobytes per image.
inline constexpr uint32_t kThumbnailSide = 96;

struct GalleryTile {
  std::string archive;  // the archive's file name ("zdata_03.big"); "" for a lone FSH file
  std::string entry;    // the FSH's name in the archive, or the lone file's name
  std::string image;    // the image's name in the FSH; "" when the FSH could not be read
  std::string format;   // the image format's name; "" when unknown
  uint32_t width = 0;   // of the image itself
  uint32_t height = 0;
  // The thumbnail as PNG, and its size; empty when the image cannot be shown.
  std::vector<uint8_t> thumbnail_png;
  uint32_t thumbnail_width = 0;
  uint32_t thumbnail_height = 0;
  std::string error;  // why the image cannot be shown; "" when it can

  bool shown() const { return error.empty(); }
};

// The tiles of every image of every FSH below path (a file system's folder, a
// BIG archive or an FSH file), in the order of the archives, their entries and
// the images inside each FSH, whatever the thread count. Decoding, scaling and
// PNG encoding run as jobs on pool. An image or FSH that cannot be decoded
// becomes a tile that says why; so does an entry whose compressed data is
// damaged (archive and entry empty, the error naming them). The walk's other
// reports (mounting a file system) go to sink. Counts the FSH bytes done as
// progress. Raises vestrak::Error when path cannot be read.
std::vector<GalleryTile> CollectGalleryTiles(const std::string& path, ThreadPool& pool,
                                             MessageSink* sink);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_TEXTURES_TEXTURE_GALLERY_H_
