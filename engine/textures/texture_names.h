// File names for exported textures, and the way back from a PNG's name to the
// image it holds. Entry and image names come from archives and are untrusted:
// the names made here are plain file names that stay inside the output folder
// on every platform.
#ifndef VESTRAK_ENGINE_TEXTURES_TEXTURE_NAMES_H_
#define VESTRAK_ENGINE_TEXTURES_TEXTURE_NAMES_H_

#include <cstddef>
#include <optional>
#include <string>

#include "image/fsh_file.h"

namespace vestrak {

// name as a plain file name: ASCII letters, digits, "-", "_" and "." kept, any
// other byte (separators, ":", control bytes, bytes above 127) becomes "_"; a
// leading "." becomes "_" (no "..", no hidden files); a name whose part before
// its first "." is a Windows device name (CON, NUL, COM1, ...) gets a leading
// "_"; "" becomes "_"; at most 120 characters are kept.
std::string SafeFileName(const std::string& name);

// "<base>__<SafeFileName(image)>.png"; base is a file name made safe already.
std::string TexturePngName(const std::string& base, const std::string& image);

// The image entry of file that a PNG file name points at: the part after the
// last "__" of the name without ".png", else the whole of it, equal to an image
// entry's name or its SafeFileName (letter case ignored). None when no image
// matches.
std::optional<size_t> FindImageByFileName(const FshFile& file, const std::string& file_name);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_TEXTURES_TEXTURE_NAMES_H_
