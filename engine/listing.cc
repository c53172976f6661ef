// Read-only views of a mounted file system: the listings of "-l" / "-ld" and the
// unpacking of every archive ("-depackfs").
#include <cstdio>

#include "base/kept_spellings.h"
#include "engine/file_system_engine.h"

namespace vestrak {

namespace {

// Only compression 1 reads as compressed; any other value reads "raw".
const char* SizeClass(uint8_t compression) { return compression == 1 ? "cpr" : "raw"; }

}  // namespace

std::vector<std::string> FileSystemEngine::ListFiles(bool all) const {
  std::vector<std::string> lines;
  // Nothing is listed without a mounted file system, and fat_ is not touched then.
  if (!fs_mounted_) return lines;
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    BigArchive* archive = fs_archives_[slot].get();
    if (!archive) continue;
    for (int index = 0; index < archive->entry_count(); ++index) {
      const std::string& name = archive->entries()[index].name;
      const int found = fat_->Lookup(name);
      const FatRecord measured = ReadEntryInfo(*archive, index);
      const int64_t fat_size = found < 0 ? -1 : fat_->records()[found].unpacked_size;
      const char* fat_class = found < 0 ? "???" : SizeClass(fat_->records()[found].compression);
      // Example: a record of 1000 bytes raw against a measured 1000 bytes compressed lists the
      // entry.
      const bool listed = all || fat_size != static_cast<int64_t>(measured.unpacked_size) ||
                          std::string(fat_class) != SizeClass(measured.compression);
      if (!listed) continue;
      char number[16];
      // "%.2d" pads to two digits: slot 3 prints "03".
      std::snprintf(number, sizeof number, "%.2d", static_cast<int>(slot));
      lines.push_back(std::string(number) + "    " + name);
    }
  }
  return lines;
}

void FileSystemEngine::DepackFS(const std::string& dir, bool decompress) {
  Report(MessageKind::kHeading, kept::kDecompilingFs);
  // A dry run reports each entry's escaped target path and writes nothing.
  if (options_.dry_run) {
    for (auto& archive : fs_archives_) {
      if (!archive) continue;
      for (const BigEntry& entry : archive->entries())
        Report(MessageKind::kStep,
               "would extract " + entry.name + " to " + dir + EscapeName(entry.name));
    }
    return;
  }
  // Runs before the first extraction; each ExtractAll receives output_guard_.
  ProtectFileSystemFiles();
  for (auto& archive : fs_archives_) {
    if (!archive) continue;
    Report(MessageKind::kStep, "Extracting " + archive->file_name());
    archive->ExtractAll(dir, decompress, &output_guard_);
  }
}

}  // namespace vestrak
