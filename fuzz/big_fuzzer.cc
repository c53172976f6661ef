// BIG reader and writer on arbitrary bytes: the input becomes an archive file
// that is opened, searched and measured; an archive that opens then gets a batch
// (a replacement, a deletion, an addition) or a rebuild. Damage must end in
// vestrak::Error, never in a crash, a hang or an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "formats/big_archive.h"
#include "fuzz/scratch_folder.h"

namespace {

// A private folder for the archive, where the writer also puts its temporary files.
const std::string& ArchivePath() {
  static const std::string path = [] {
    const std::filesystem::path& dir = vestrak_fuzz::ScratchFolder("vestrak_big_fuzz");
    std::filesystem::current_path(dir);
    return (dir / "fuzz.big").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ArchivePath();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    vestrak::BigArchive big(path, nullptr);
    big.Open();
    const int count = static_cast<int>(std::min<size_t>(big.entries().size(), 64));
    for (int i = 0; i < count; ++i) {
      if (big.FindEntry(big.entries()[static_cast<size_t>(i)].name) > i) __builtin_trap();
      vestrak::ReadEntryInfo(big, i);
    }
    vestrak::MemoryStream small(std::vector<uint8_t>(size % 300, 0x5A));
    vestrak::MemoryStream added(std::vector<uint8_t>(data, data + std::min<size_t>(size, 700)));
    if (size % 3 == 0) {
      big.Rebuild();
    } else if (count >= 2) {
      big.ApplyChanges({count - 1, static_cast<int>(size % static_cast<size_t>(count - 1))},
                       {&small, nullptr}, {{"fuzz[slash]added", &added}});
    } else {
      big.ApplyChanges({}, {}, {{"fuzz", &added}});
    }
  } catch (const vestrak::Error&) {
  }
  return 0;
}
