/*
 * Does the engine's listing and depacking through its const accessors only. ListFileSystem
 * compares each entry of each open archive with its fifa.fat record via ReadEntryInfo and keeps a
 * line when asked for all or when the two disagree; DepackFileSystem extracts every archive under
 * a guard obtained from the engine. Report lets the sink be null.
 */
#include "engine/listing/file_system_listing.h"

#include <cstdio>

#include "base/kept_spellings.h"

namespace vestrak {

namespace {

// Compression 1 reads as compressed, anything else as "raw".
const char* SizeClass(uint8_t compression) { return compression == 1 ? "cpr" : "raw"; }

void Report(MessageSink* sink, MessageKind kind, const std::string& text) {
  if (sink) sink->Report(kind, text);
}

}  // namespace

std::vector<std::string> ListFileSystem(const FileSystemEngine& engine, bool all) {
  std::vector<std::string> lines;
  if (!engine.fs_mounted()) return lines;
  const FatIndex& fat = *engine.fat();
  const auto& archives = engine.fs_archives();
  for (size_t slot = 0; slot < archives.size(); ++slot) {
    const BigArchive* archive = archives[slot].get();
    if (!archive) continue;
    for (int index = 0; index < archive->entry_count(); ++index) {
      const std::string& name = archive->entries()[index].name;
      const int found = fat.Lookup(name);
      const FatRecord measured = ReadEntryInfo(*archive, index);
      const int64_t fat_size = found < 0 ? -1 : fat.records()[found].unpacked_size;
      const char* fat_class = found < 0 ? "???" : SizeClass(fat.records()[found].compression);
      const bool listed = all || fat_size != static_cast<int64_t>(measured.unpacked_size) ||
                          std::string(fat_class) != SizeClass(measured.compression);
      if (!listed) continue;
      char number[16];
      // Slot 3 prints as "03".
      std::snprintf(number, sizeof number, "%.2d", static_cast<int>(slot));
      lines.push_back(std::string(number) + "    " + name);
    }
  }
  return lines;
}

void DepackFileSystem(const FileSystemEngine& engine, const std::string& dir, bool decompress,
                      MessageSink* sink) {
  Report(sink, MessageKind::kHeading, kept::kDecompilingFs);
  if (engine.options().dry_run) {
    for (const auto& archive : engine.fs_archives()) {
      if (!archive) continue;
      for (const BigEntry& entry : archive->entries())
        Report(sink, MessageKind::kStep,
               "would extract " + entry.name + " to " + dir + EscapeName(entry.name));
    }
    return;
  }
  // The guard is built from the engine rather than held in it, so a const engine suffices; every
  // ExtractAll gets the same one.
  const platform::OutputGuard guard = engine.FileSystemFilesGuard();
  for (const auto& archive : engine.fs_archives()) {
    if (!archive) continue;
    Report(sink, MessageKind::kStep, "Extracting " + archive->file_name());
    archive->ExtractAll(dir, decompress, &guard);
  }
}

}  // namespace vestrak
