// fifa.fat reader on arbitrary bytes: Load, look-ups, and a Save/Load round trip
// of whatever loaded. Damage must end in vestrak::Error, never out of bounds.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "base/error.h"
#include "formats/fat_index.h"
#include "fuzz/scratch_folder.h"

namespace {

const std::string& FatPath() {
  static const std::string path =
      (vestrak_fuzz::ScratchFolder("vestrak_fat_fuzz") / "fifa.fat").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FatPath();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    vestrak::FatIndex fat(path, nullptr);
    fat.Load();
    for (const char* name : {"", "data/bescene.cs", "a"}) {
      int found = fat.Lookup(name);
      if (found >= 0 && fat.records()[static_cast<size_t>(found)].hash != vestrak::NameHash(name)) {
        __builtin_trap();
      }
    }
    const size_t count = fat.records().size();
    fat.Save();
    vestrak::FatIndex again(path, nullptr);
    again.Load();
    if (again.records().size() != count ||
        again.archive_names().size() != fat.archive_names().size()) {
      __builtin_trap();
    }
  } catch (const vestrak::Error&) {
  }
  return 0;
}
