// The rebuild of fifa.fat and the .bh header files from the archives themselves.
#include <cctype>
#include <unordered_set>

#include "base/error.h"
#include "engine/game_patterns.h"
#include "engine/vkr.h"
#include "formats/bh_file.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// The FAT record keeps the archive slot in one byte.
constexpr int kMaxFatSlot = 255;

// Does a byte-wise uppercase so that names compare without case; the unsigned char cast keeps
// negative chars out of toupper.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Starts from what the entry measures in the archive; the game pattern for its name may then
// override size and compression. Archive stays 0 here, since the slot is passed to Fat->Add
// separately.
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
  // The old records are set aside: Clear empties the index, and slots whose archive failed to open
  // copy their records back from this list.
  old_records.swap(Fat->Entries);
  Fat->Clear();
  Report(kStep, "Rewriting fifa.fat...");
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    if (!archive) {
      // A slot without an archive that is not in unopened_slots_ contributes no records.
      if (unopened_slots_.count(slot) > 0) KeepRecords(slot, old_records);
      continue;
    }
    if (slot > kMaxFatSlot && archive->EntryCount > 0) {
      // Checked before Save, so fifa.fat on disk stays as it was.
      throw Error(Fat->FileName + ": archive slot " + std::to_string(slot) +
                  " cannot be recorded (the archive field holds 0 to 255)");
    }
    for (int index = 0; index < archive->EntryCount; ++index) {
      // The cast sees slots above 255 only when they have no entries, so this loop adds nothing
      // for them.
      Fat->Add(static_cast<uint8_t>(slot), MakeFatEntry(*archive, index, GameType));
    }
  }
  // Saves through the replacement file that PrepareIndexFiles reserved when it ran; otherwise Save
  // writes fifa.fat directly.
  if (fat_file_) {
    Fat->Save(*fat_file_);
    fat_file_.reset();
  } else {
    Fat->Save();
  }
}

void TVKR::KeepRecords(size_t slot, const std::vector<TFatEntry>& old_records) {
  int kept = 0;
  for (const TFatEntry& record : old_records) {
    // Records keep their old slot and values unchanged, and the warning gives the count even when
    // it is 0.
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

// PrepareIndexFiles calls this quietly and WriteHeaderFiles with report set, so each warning
// appears once.
std::string TVKR::HeaderFileFor(size_t slot, bool report) const {
  const std::string name = ArchiveName(static_cast<int>(slot));
  const std::string header = HeaderFileName(name);
  // Example: "zdata_01.big" gives "zdata_01.bh"; a name without ".big" gives "" and no header.
  if (header.empty()) {
    if (report) Report(kWarning, "No header file written for " + name + ": its name holds no \".big\"");
    return "";
  }
  // A header must never land on a file of the file system itself.
  const std::string key = UpperCase(header);
  // Example: archive "x.big" maps to "x.bh", which is refused when another slot's archive is named
  // "X.BH".
  bool taken = key == "FIFA.FAT";
  for (size_t other = 0; other < FsArchives.size() && !taken; ++other)
    taken = UpperCase(ArchiveName(static_cast<int>(other))) == key;
  if (taken) {
    if (report) {
      Report(kWarning, "No header file written for " + name + ": " + header +
                           " is a file of the file system");
    }
    return "";
  }
  return header;
}

void TVKR::PrepareIndexFiles() {
  // For each slot, adds holds its current entries plus its add tasks. This is used only to reserve
  // space for fifa.fat and the .bh file.
  std::vector<size_t> adds(FsTasks.size(), 0);
  size_t records = Fat->Entries.size();
  for (size_t slot = 0; slot < FsTasks.size(); ++slot) {
    for (const TTask& task : FsTasks[slot]) {
      if (task.Op == kOpAdd) ++adds[slot];
    }
    if (FsArchives[slot]) adds[slot] += FsArchives[slot]->Entries.size();
    records += adds[slot];
  }
  // A held file refuses its replacement only when it is committed: find out now.
  auto require_free = [](const std::string& path) {
    if (!platform::FileExists(path)) return;
    platform::ClearReadOnly(path);
    // An exclusive open throws when another process holds the file, stopping the run before any
    // archive changes; the handle is dropped at once.
    platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kExclusive);
  };
  require_free(FsDir + "fifa.fat");
  fat_file_ = std::make_unique<platform::ReplacementFile>(FsDir + "fifa.fat", "write");
  fat_file_->file().Reserve(Fat->FileSize(records));
  header_files_.clear();
  header_files_.resize(FsArchives.size());
  if (!WriteHeaders) return;
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    // Slots with neither an archive nor tasks get no replacement; a slot with tasks but no archive
    // gets one, because ApplyTasks creates its archive.
    if (!FsArchives[slot] && FsTasks[slot].empty()) continue;
    const std::string header = HeaderFileFor(slot, false);
    if (header.empty()) continue;
    require_free(FsDir + header);
    header_files_[slot] = std::make_unique<platform::ReplacementFile>(FsDir + header, "write");
    header_files_[slot]->file().Reserve(HeaderFileSize(adds[slot]));
  }
}

void TVKR::WriteHeaderFiles() {
  if (!FsMounted) return;
  Report(kStep, "Creating new .bh files");
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    if (!archive) continue;
    const std::string header = HeaderFileFor(slot, true);
    if (header.empty()) continue;
    Report(kNote, "Writing " + header + "...");
    // Falls back to writing the path directly when no replacement was prepared, as in a run that
    // began no journal.
    if (slot < header_files_.size() && header_files_[slot]) {
      archive->WriteHeaderFile(*header_files_[slot]);
      header_files_[slot].reset();
    } else {
      archive->WriteHeaderFile(FsDir + header);
    }
  }
}

}  // namespace vestrak
