// Read-only views of a mounted file system: the listings of "-l" / "-ld" and the
// unpacking of every archive ("-depackfs").
#include <cstdio>

#include "engine/vkr.h"

namespace vestrak {

namespace {

// Compression value 1 is shown as compressed; every other value as raw.
const char* SizeClass(uint8_t compression) { return compression == 1 ? "cpr" : "raw"; }

}  // namespace

std::vector<std::string> TVKR::ListFiles(bool all) {
  std::vector<std::string> lines;
  if (!FsMounted) return lines;
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    if (!archive) continue;
    for (int index = 0; index < archive->EntryCount; ++index) {
      const std::string& name = archive->Entries[index].Name;
      const int found = Fat->Lookup(name);
      const TFatEntry measured = ReadEntryInfo(*archive, index);
      const int64_t fat_size = found < 0 ? -1 : Fat->Entries[found].UnpackedSize;
      const char* fat_class = found < 0 ? "???" : SizeClass(Fat->Entries[found].Compression);
      const bool listed = all || fat_size != static_cast<int64_t>(measured.UnpackedSize) ||
                          std::string(fat_class) != SizeClass(measured.Compression);
      if (!listed) continue;
      char number[16];
      // %.2d pads the slot to at least two digits, so slot 3 prints "03".
      std::snprintf(number, sizeof number, "%.2d", static_cast<int>(slot));
      lines.push_back(std::string(number) + "    " + name);
    }
  }
  return lines;
}

void TVKR::DepackFS(const std::string& dir, bool decompress) {
  Report(kHeading, "Decompiling FS");
  ProtectFileSystemFiles();
  for (auto& archive : FsArchives) {
    if (!archive) continue;
    Report(kStep, "Extracting " + archive->FileName);
    // Each extraction is checked against output_guard_, which ProtectFileSystemFiles filled with
    // fifa.fat, the archives and their .bh files.
    archive->ExtractAll(dir, decompress, &output_guard_);
  }
}

}  // namespace vestrak
