/*
 * Runs --gallery in a fixed order: it checks both arguments, resolves the input, refuses an output
 * path that is one of the inputs, collects one tile per texture image on a thread pool, warns
 * about each tile that cannot be shown, and then writes the page that GalleryPage builds. Each
 * failure reports a fatal message and returns kStopped. A dry run stops after collecting and
 * reports the summary it would have written. The conflict check comes before collection, so no
 * archive is read for a page that could not be written.
 */
#include "driver/gallery_operation.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/thread_pool.h"
#include "driver/gallery_page.h"
#include "driver/run_target.h"
#include "engine/textures/texture_gallery.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_guard.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

// FSH bytes held for decoding, per thread: enough that the threads have work
// while the archives are read, a bound on memory that does not grow with them.
constexpr size_t kBytesInFlightPerThread = 16 << 20;

// What the file at output is among the inputs (or the files this run holds
// open); "" when the page may be written there.
std::string InputConflict(const std::string& target, bool file_system, const std::string& output) {
  // An output that does not exist yet has no identity and so cannot be one of the inputs, and the
  // check ends there.
  const std::optional<platform::FileIdentity> identity = platform::IdentityOf(output);
  if (!identity) return "";
  platform::OutputGuard guard;
  // For a file system, fifa.fat and every *.big and *.bh file in the folder are guarded. The names
  // are joined to target by plain concatenation. For a lone archive, only that file is guarded.
  if (file_system) {
    guard.Protect(target + "fifa.fat", "fifa.fat of the file system");
    for (const char* mask : {"*.big", "*.bh"}) {
      for (const std::string& name : platform::FindFiles(target + mask)) {
        guard.Protect(target + name, name + " of the file system");
      }
    }
  } else {
    guard.Protect(target, "the file the gallery shows");
  }
  return guard.Conflict(*identity);
}

// The name the page's heading gives the input: its last path component.
std::string InputTitle(std::string target) {
  while (!target.empty() && platform::IsSeparator(target.back())) target.pop_back();
  // Trailing separators are stripped first, so a folder given as "fs/" is titled "fs" and not by
  // an empty last component.
  return platform::FileNamePart(target);
}

// "zdata_03.big: kit.fsh image tex0: " for the warning about a tile, as far as
// the tile knows its place.
std::string Where(const GalleryTile& tile) {
  std::string where = tile.archive;
  // The ": " separator is added only between two present parts, so an entry with no archive starts
  // bare. When every part is empty the result is "", and the warning reads "Cannot show " followed
  // directly by the error.
  if (!tile.entry.empty()) where += (where.empty() ? "" : ": ") + tile.entry;
  if (!tile.image.empty()) where += " image " + tile.image;
  return where.empty() ? "" : where + ": ";
}

// Counts the failed tiles and subtracts. For example, 5 tiles with 2 failed give "3 images shown,
// 2 cannot be shown", and a single shown tile gives the singular "1 image shown".
std::string Summary(const std::vector<GalleryTile>& tiles) {
  size_t failed = 0;
  for (const GalleryTile& tile : tiles) failed += tile.shown() ? 0 : 1;
  const size_t shown = tiles.size() - failed;
  std::string text = std::to_string(shown) + (shown == 1 ? " image shown" : " images shown");
  if (failed > 0) text += ", " + std::to_string(failed) + " cannot be shown";
  return text;
}

}  // namespace

Outcome RunGallery(RunContext& context) {
  if (context.Arg(2).empty() || context.Arg(3).empty()) {
    context.Report(MessageKind::kFatal,
                   "--gallery needs an input and the page to write: "
                   "vestrak --gallery <FS dir | bigfile> <out.html>");
    return Outcome::kStopped;
  }
  const std::string target = context.Normalized(2, false);
  const std::string output = context.Normalized(3, false);
  const TargetKind kind = ResolveTarget(target);
  const bool file_system = kind == TargetKind::kFileSystem;
  if (kind == TargetKind::kNothing) {
    context.Report(MessageKind::kFatal, "Nothing found at " + target +
                                            ": give a folder that holds fifa.fat or a BIG archive");
    return Outcome::kStopped;
  }
  if (const std::string conflict = InputConflict(target, file_system, output); !conflict.empty()) {
    context.Report(MessageKind::kFatal, "Not writing the gallery to " + output + ": it is " +
                                            conflict + "; give another file name");
    return Outcome::kStopped;
  }

  context.Report(MessageKind::kHeading, "Collecting the textures of " + target);
  std::vector<GalleryTile> tiles;
  try {
    const unsigned threads = WorkerThreadCount();
    // The second argument caps the bytes held for decoding at kBytesInFlightPerThread per thread,
    // so 4 threads hold at most 64 MiB.
    ThreadPool pool(threads, kBytesInFlightPerThread * threads);
    ProgressJob progress(0);
    // Only an exception from collection stops the run. An image that cannot be decoded comes back
    // as a tile that is not shown, with its error, and is warned about below.
    tiles = CollectGalleryTiles(target, pool, &context.sink);
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, "Error reading " + target + ": " + e.what());
    return Outcome::kStopped;
  }
  for (const GalleryTile& tile : tiles) {
    if (!tile.shown()) {
      context.Report(MessageKind::kWarning, "Cannot show " + Where(tile) + tile.error);
    }
  }

  // A dry run reports the same summary as a real one but builds and writes no page.
  if (context.options.dry_run) {
    context.Report(MessageKind::kStep, "would write " + output + " (" + Summary(tiles) + ")");
    return Outcome::kCompleted;
  }
  const std::string page = GalleryPage(InputTitle(target), tiles);
  try {
    // The constructor and CommitContent can each throw, and both are reported as a fatal writing
    // error.
    platform::ReplacementFile file(output, "write");
    file.CommitContent(page.data(), page.size());
  } catch (const std::exception& e) {
    context.Report(MessageKind::kFatal, "Error writing the gallery: " + std::string(e.what()));
    return Outcome::kStopped;
  }
  context.Report(MessageKind::kStep, "Wrote " + output + " (" + Summary(tiles) + ")");
  return Outcome::kCompleted;
}

}  // namespace vestrak
