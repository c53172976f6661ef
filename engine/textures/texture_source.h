// Where textures come from: the FSH files of a file system, of a BIG archive,
// or a lone .fsh file, each handed over decoded and in a stable order. What
// texture export and the gallery walk.
#ifndef VESTRAK_ENGINE_TEXTURES_TEXTURE_SOURCE_H_
#define VESTRAK_ENGINE_TEXTURES_TEXTURE_SOURCE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/events.h"

namespace vestrak {

struct FshSource {
  std::string archive;         // the archive's file name; "" for a lone .fsh file
  std::string entry;           // the entry's name as stored, or the lone file's name
  std::vector<uint8_t> bytes;  // the FSH data, RefPack compression undone
};

// Calls visit for every FSH found at path:
//   - a folder holding fifa.fat: every archive fifa.fat names, in its order (the
//     order -l lists), and their entries in directory order;
//   - a BIG archive: its entries in directory order;
//   - any other file: the file itself when it is FSH data.
// mask filters entry names (a lone file's name), case ignored; "" takes all.
// Entries that are not FSH data are skipped. Raises vestrak::Error for a missing
// path, a file that is neither FSH nor BIG, a damaged fifa.fat or archive.
// An entry whose compressed data is damaged is skipped with a warning to sink
// (when given): "<archive>: <entry>: <reason>"; so is an archive of a file
// system that cannot be opened (the engine's report). The entries of an archive
// decode to at most 257 times its size in all, which only a damaged directory
// pointing several entries at the same data reaches: the entries past it are
// not read, and one warning per archive says how many, from which on.
void ForEachFsh(const std::string& path, const std::string& mask,
                const std::function<void(FshSource&&)>& visit, MessageSink* sink = nullptr);

// Whether data is FSH, directly or RefPack-compressed; fills fsh with the FSH
// data when it is. Raises for damaged compressed data.
bool UnpackFsh(std::vector<uint8_t> data, const std::string& label, std::vector<uint8_t>& fsh);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_TEXTURES_TEXTURE_SOURCE_H_
