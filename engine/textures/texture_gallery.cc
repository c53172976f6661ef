#include "engine/textures/texture_gallery.h"

#include <exception>
#include <memory>
#include <utility>

#include "base/progress.h"
#include "engine/textures/texture_source.h"
#include "image/fsh_images.h"
#include "image/png_codec.h"
#include "image/thumbnail.h"

namespace vestrak {

namespace {

GalleryTile TileOf(const FshSource& source, const FshImageView& view) {
  GalleryTile tile;
  tile.archive = source.archive;
  tile.entry = source.entry;
  tile.image = view.name;
  tile.format = view.format_name;
  tile.width = view.width;
  tile.height = view.height;
  if (!view.image) {
    tile.error = view.error.empty() ? "the image cannot be decoded" : view.error;
    return tile;
  }
  try {
    const RgbaImage thumbnail = Thumbnail(*view.image, kThumbnailSide);
    tile.thumbnail_png = EncodePng(thumbnail);
    tile.thumbnail_width = thumbnail.width;
    tile.thumbnail_height = thumbnail.height;
  } catch (const std::exception& e) {
    tile.thumbnail_png.clear();
    tile.error = e.what();
  }
  return tile;
}

// Every image of one FSH; a damaged FSH gives one tile that says why.
std::vector<GalleryTile> TilesOf(const FshSource& source) {
  std::vector<GalleryTile> tiles;
  try {
    for (const FshImageView& view : DecodeFshImages(source.bytes)) {
      tiles.push_back(TileOf(source, view));
    }
  } catch (const std::exception& e) {
    GalleryTile tile;
    tile.archive = source.archive;
    tile.entry = source.entry;
    tile.error = e.what();
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

}  // namespace

std::vector<GalleryTile> CollectGalleryTiles(const std::string& path, ThreadPool& pool,
                                             MessageSink* sink) {
  // One slot per FSH in the order they are found; the jobs fill them in any order.
  std::vector<std::unique_ptr<std::vector<GalleryTile>>> slots;
  // An entry skipped as damaged before it is decoded gets its place as a tile
  // that says why; the walk's other reports pass on.
  MessageSink walk_sink([&](MessageKind kind, const std::string& text) {
    if (kind != MessageKind::kWarning) return ReportTo(sink, kind, text);
    GalleryTile tile;
    tile.error = text;
    slots.push_back(std::make_unique<std::vector<GalleryTile>>(1, std::move(tile)));
  });
  try {
    ForEachFsh(
        path, "",
        [&](FshSource&& found) {
          auto source = std::make_shared<const FshSource>(std::move(found));
          std::vector<GalleryTile>* slot =
              slots.emplace_back(std::make_unique<std::vector<GalleryTile>>()).get();
          pool.Submit(
              [source, slot] {
                *slot = TilesOf(*source);
                CountProgress(source->bytes.size());
              },
              source->bytes.size());
        },
        &walk_sink);
  } catch (...) {
    // The jobs out write into the slots: they must end before the slots go.
    try {
      pool.Wait();
    } catch (...) {  // the reading error is the one to report
    }
    throw;
  }
  pool.Wait();

  std::vector<GalleryTile> tiles;
  for (auto& slot : slots) {
    for (GalleryTile& tile : *slot) tiles.push_back(std::move(tile));
  }
  return tiles;
}

}  // namespace vestrak
