// Texture import: edited PNG files back into the FSH file they came from, each
// stored as its image was (fsh_image_writer.h). The export's sidecar, when it
// is there, says which PNG is which image and must describe this FSH; without
// one, a PNG named "<anything>__<image>.png" is for the image of that name.
#ifndef VESTRAK_ENGINE_TEXTURES_TEXTURE_IMPORT_H_
#define VESTRAK_ENGINE_TEXTURES_TEXTURE_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/events.h"

namespace vestrak {

struct TextureImportResult {
  // Why the import was refused, one line each; when any, nothing was written.
  std::vector<std::string> problems;
  size_t imported = 0;   // images whose pixels changed
  size_t unchanged = 0;  // PNG files that hold exactly the stored pictures
  bool written = false;  // the FSH file was replaced
};

// Imports the PNG files named by inputs into the FSH file at fsh_path (plain or
// RefPack-compressed, which it stays). An input is a PNG file, or a folder: the
// PNG files its sidecar for this FSH ("<SafeFileName(fsh file name)>.json", or
// the folder's only sidecar) lists, or without a sidecar those named
// "<SafeFileName(fsh file name)>__*.png"; a PNG named after the sidecar's FSH
// that it does not list is refused. Everything is checked first: a PNG
// that cannot be read, one whose size differs from its image's (read from its
// header, before its data is inflated), one no image answers to, a sidecar
// that does not describe the FSH: then problems says so
// and nothing is written. When every image is unchanged nothing is written
// either. Otherwise the file is replaced atomically (not in a dry run).
// Reports each PNG (kStep). Raises for an FSH file that cannot be read.
TextureImportResult ImportTextures(const std::string& fsh_path,
                                   const std::vector<std::string>& inputs, bool dry_run,
                                   MessageSink* sink);

// The FSH data fsh with the PNG file png_name (its bytes png) imported into the
// image its name points at (FindImageByFileName), else the first image; that
// image's name goes to *image_name. Returns fsh unchanged when the PNG holds
// exactly the stored picture. Raises vestrak::Error with the reason.
std::vector<uint8_t> ImportPngIntoFsh(const std::vector<uint8_t>& fsh,
                                      const std::vector<uint8_t>& png, const std::string& png_name,
                                      std::string* image_name);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_TEXTURES_TEXTURE_IMPORT_H_
