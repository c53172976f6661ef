// Texture export: every image of every FSH at a source (texture_source.h) as a
// PNG file, and beside each FSH's images its sidecar (fsh_sidecar.h), all in
// one output folder. Decoding and PNG encoding run on a thread pool; the files
// are written by the calling thread in source order, so names and messages are
// the same whatever the thread count.
#ifndef VESTRAK_ENGINE_TEXTURES_TEXTURE_EXPORT_H_
#define VESTRAK_ENGINE_TEXTURES_TEXTURE_EXPORT_H_

#include <cstddef>
#include <string>

#include "base/events.h"

namespace vestrak {

struct TextureExportOptions {
  std::string mask;      // entry names to take; "" = all
  bool dry_run = false;  // decode and report, write nothing
  unsigned threads = 1;  // decoding threads (WorkerThreadCount() for all cores)
};

struct TextureExportResult {
  size_t fsh_files = 0;  // FSH files found
  size_t images = 0;     // PNG files written (or, in a dry run, that would be)
  size_t skipped = 0;    // images that could not be decoded
};

// Exports the textures of source into out_dir (an existing folder, with its
// trailing separator). Per FSH, with base = SafeFileName(entry name) (made
// unique among the run's FSH files by "~2", "~3", ... letter case ignored):
// "<base>__<image>.png" per decodable image ("~<directory index>" added when two
// images share a name) and "<base>.json". Reports per FSH file (kStep) and per
// skipped image (kWarning: "<archive>: <entry>: image "<name>" skipped:
// <reason>"). Raises what ForEachFsh raises and write failures.
TextureExportResult ExportTextures(const std::string& source, const std::string& out_dir,
                                   const TextureExportOptions& options, MessageSink* sink);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_TEXTURES_TEXTURE_EXPORT_H_
