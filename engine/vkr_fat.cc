// The rebuild of fifa.fat and the .bh header files from the archives themselves.
#include <cctype>
#include <unordered_set>

#include "base/error.h"
#include "engine/game_patterns.h"
#include "engine/vkr.h"

namespace vestrak {

namespace {

// The FAT record keeps the archive slot in one byte.
constexpr int kMaxFatSlot = 255;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

TFatEntry MakeFatEntry(TfifaBIG& archive, int index, const std::string& gameType) {
  TFatEntry entry = ReadEntryInfo(archive, index);
  const TGamePattern pattern = FindGamePattern(archive.Entries[index].Name, gameType);
  if (pattern.Size != kKeepSize) entry.UnpackedSize = static_cast<uint32_t>(pattern.Size);
  if (pattern.Compression != kKeepCompression) entry.Compression = pattern.Compression;
  entry.Archive = 0;
  return entry;
}

void TVKR::WriteFat() {
  if (!FsMounted) return;
  Report(kHeading, "Creating new fifa.fat");
  Report(kNote, "We use " + GameType + " FAT");
  std::vector<TFatEntry> old_records;
  old_records.swap(Fat->Entries);
  Fat->Clear();
  Report(kStep, "Rewriting fifa.fat...");
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    if (!archive) {
      if (unopened_slots_.count(slot) > 0) KeepRecords(slot, old_records);
      continue;
    }
    if (slot > kMaxFatSlot && archive->EntryCount > 0) {
      // Checked before Save, so fifa.fat on disk stays as it was.
      throw Error(Fat->FileName + ": archive slot " + std::to_string(slot) +
                  " cannot be recorded (the archive field holds 0 to 255)");
    }
    for (int index = 0; index < archive->EntryCount; ++index) {
      Fat->Add(static_cast<uint8_t>(slot), MakeFatEntry(*archive, index, GameType));
    }
  }
  Fat->Save();
}

void TVKR::KeepRecords(size_t slot, const std::vector<TFatEntry>& old_records) {
  int kept = 0;
  for (const TFatEntry& record : old_records) {
    if (record.Archive != slot) continue;
    Fat->Add(record.Archive, record);
    ++kept;
  }
  Report(kWarning, ArchiveName(static_cast<int>(slot)) +
                       " could not be opened: fifa.fat keeps its records (" +
                       std::to_string(kept) +
                       ") as they were; close the program that holds it or repair it, then "
                       "run -fix");
}

void TVKR::WriteHeaderFiles() {
  if (!FsMounted) return;
  Report(kStep, "Creating new .bh files");
  // A header must never land on a file of the file system itself.
  std::unordered_set<std::string> taken = {"FIFA.FAT"};
  for (size_t slot = 0; slot < FsArchives.size(); ++slot)
    taken.insert(UpperCase(ArchiveName(slot)));
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    if (!archive) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    const std::string header = ReplaceAll(name, ".big", ".bh");
    if (header == name) {
      Report(kWarning, "No header file written for " + name + ": its name holds no \".big\"");
      continue;
    }
    if (taken.count(UpperCase(header)) > 0) {
      Report(kWarning, "No header file written for " + name + ": " + header +
                           " is a file of the file system");
      continue;
    }
    Report(kNote, "Writing " + header + "...");
    archive->WriteHeaderFile(FsDir + header);
  }
}

}  // namespace vestrak
