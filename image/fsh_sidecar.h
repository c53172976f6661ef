// The sidecar of an exported FSH file: a small JSON document beside its PNG
// files recording what an import needs to find each image again and to check
// that the PNG files still fit (docs/fsh_sidecar.md describes its keys).
#ifndef VESTRAK_IMAGE_FSH_SIDECAR_H_
#define VESTRAK_IMAGE_FSH_SIDECAR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/fsh_file.h"

namespace vestrak {

struct FshAttachedBlock {
  uint8_t code = 0;
  size_t bytes = 0;
};

struct FshSidecarImage {
  size_t entry = 0;  // position in the FSH directory
  std::string name;  // EscapeFshName of the entry's name
  std::string png;   // the PNG file's name; "" when the image was not exported
  uint8_t format = 0;
  std::string format_name;
  bool compressed = false;
  uint32_t width = 0, height = 0;
  uint16_t centre_x = 0, centre_y = 0, position_x = 0, position_y = 0;
  unsigned mipmaps = 0;
  std::vector<FshAttachedBlock> attached;  // the chain's blocks after the first
  std::string hash_text;                   // the last field of the image's text record, if any
  std::string error;                       // why the image was not exported
};

struct FshSidecar {
  std::string archive;  // where the FSH came from; "" for a lone file
  std::string entry;    // the archive entry's name, or the lone file's name
  std::string directory_id;
  size_t entries = 0;                   // directory entries, palettes included
  std::vector<FshSidecarImage> images;  // directory order
};

// The 4 name bytes as text: printable ASCII as it is, any other byte and "\" as
// "\xNN".
std::string EscapeFshName(const std::string& name);

// The sidecar of file (parsed from data) with every image entry: no png, no error.
FshSidecar DescribeFsh(const FshFile& file, const std::vector<uint8_t>& data);

// The JSON document, keys in a fixed order, 2-space indentation.
std::string WriteFshSidecar(const FshSidecar& sidecar);

// Reads a document WriteFshSidecar wrote. Raises vestrak::Error "<label>: not
// a texture sidecar (<reason>)" for text that is not one.
FshSidecar ReadFshSidecar(const std::string& text, const std::string& label);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_SIDECAR_H_
