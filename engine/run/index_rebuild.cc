// The rebuild of fifa.fat and the .bh header files from the archives themselves.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "engine/game_patterns.h"
#include "engine/run/file_system_engine.h"
#include "formats/bh_file.h"
#include "formats/name_hash.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// The FAT record keeps the archive slot in one byte.
constexpr int kMaxFatSlot = 255;

}  // namespace

// Builds one record from the entry at index, then lets the game's pattern table override it: a
// size other than kKeepSize replaces unpacked_size, and a compression other than kKeepCompression
// replaces compression. Fields the pattern leaves at the keep values stay as ReadEntryInfo read
// them.
FatRecord MakeFatRecord(const BigArchive& archive, int index, const std::string& game_type) {
  FatRecord entry = ReadEntryInfo(archive, index);
  const FatOverride pattern = FindFatOverride(archive.entries()[index].name, game_type);
  if (pattern.size != kKeepSize) entry.unpacked_size = static_cast<uint32_t>(pattern.size);
  if (pattern.compression != kKeepCompression) entry.compression = pattern.compression;
  // The archive field is zeroed here; WriteFat passes the slot to Add as a separate argument.
  entry.archive = 0;
  return entry;
}

// Unmounted: nothing happens. Dry run: the plan is reported and nothing is written. Otherwise the
// index is rebuilt slot by slot from the opened archives and saved.
void FileSystemEngine::WriteFat() {
  if (!fs_mounted_) return;
  if (options_.dry_run) {
    PlanFat();
    return;
  }
  Report(MessageKind::kHeading, "Creating new fifa.fat");
  Report(MessageKind::kNote, "We use " + options_.game_type + " FAT");
  std::vector<FatRecord> old_records;
  // The old records are swapped out rather than discarded, because the records of archives that
  // could not be opened are copied back from them below.
  old_records.swap(fat_->records());
  fat_->Clear();
  Report(MessageKind::kStep, "Rewriting fifa.fat...");
  // Slots are walked in ascending order, so the new records come out grouped by slot, with each
  // archive's records in its own entry order.
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    BigArchive* archive = fs_archives_[slot].get();
    // A null slot is either a failed open, whose records are kept as they were, or a name that was
    // skipped or has no file, whose records are dropped.
    if (!archive) {
      if (unopened_slots_.count(slot) > 0) KeepRecords(slot, old_records);
      continue;
    }
    // An archive with no entries adds no records, so a slot above 255 only fails when it would
    // need to be written. For example, slot 256 holding 3 entries throws, while slot 256 holding
    // none passes.
    if (slot > kMaxFatSlot && archive->entry_count() > 0) {
      // Checked before Save, so fifa.fat on disk stays as it was.
      throw Error(fat_->file_name() + ": archive slot " + std::to_string(slot) +
                  " cannot be recorded (the archive field holds 0 to 255)");
    }
    for (int index = 0; index < archive->entry_count(); ++index) {
      // The cast cannot truncate: any slot that reaches here with entries is at most 255.
      fat_->Add(static_cast<uint8_t>(slot), MakeFatRecord(*archive, index, options_.game_type));
    }
  }
  // fat_file_ is the replacement file PrepareIndexFiles opened ahead of time. Resetting it
  // afterwards means a later WriteFat saves to the path directly.
  if (fat_file_) {
    fat_->Save(*fat_file_);
    fat_file_.reset();
  } else {
    fat_->Save();
  }
}

// Only slots whose archive name appears in names are considered. A note is reported only for the
// archives that were actually removed.
void FileSystemEngine::RemoveEmptyCreatedArchives(const std::vector<std::string>& names) {
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    const std::string name = ArchiveName(static_cast<int>(slot));
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    if (!RemoveEmptyArchive(slot)) continue;
    Report(MessageKind::kNote,
           name + ", which the stopped run created and left empty, was removed");
  }
}

// A slot counts as empty in two cases: it is opened with zero entries, or it failed to open and
// its file exists with zero bytes. A slot that is neither opened nor unopened is never removed.
bool FileSystemEngine::RemoveEmptyArchive(size_t slot) {
  const std::string path = fs_dir_ + ArchiveName(static_cast<int>(slot));
  bool empty = false;
  if (fs_archives_[slot]) {
    empty = fs_archives_[slot]->entry_count() == 0;
  } else if (unopened_slots_.count(slot) > 0) {
    // An empty file is what an earlier version left of an archive it was creating.
    empty = platform::FileExists(path) && platform::FileSize(path) == 0;
  }
  if (!empty) return false;
  // The archive object is dropped before the delete is tried. If the delete fails, the slot is
  // left null, which makes WriteFat skip it; it had no entries, so no records are lost.
  fs_archives_[slot].reset();
  if (!platform::TryDeleteFile(path)) return false;  // then it keeps its (empty) place
  // Leaving the unopened set stops WriteFat from keeping old records for a file that is gone.
  unopened_slots_.erase(slot);
  return true;
}

std::string FileSystemEngine::StoppedRunGameType(const std::string& recorded) const {
  // A recorded game type that has a non-empty pattern table is trusted as it stands. Otherwise
  // every known game type is scored against the current records.
  if (!GamePatternTable(recorded).empty()) return recorded;
  // The fixed values a game's pattern table gives some entries tell the game
  // that fifa.fat was last written for: each entry whose record shows them
  // speaks for that game, each whose record shows others against it.
  std::unordered_map<uint64_t, const FatRecord*> records;
  // Records are indexed by hash. Where two records share a hash, emplace keeps the first.
  for (const FatRecord& record : fat_->records()) records.emplace(record.hash, &record);
  std::string chosen = options_.game_type;
  int best = 0;
  for (const char* game_type : KnownGameTypes()) {
    int score = 0;
    for (const auto& archive : fs_archives_) {
      if (!archive) continue;
      for (const BigEntry& entry : archive->entries()) {
        const FatOverride pattern = FindFatOverride(entry.name, game_type);
        // Entries that the pattern leaves entirely unchanged say nothing about which game type
        // applies, so they are skipped.
        if (pattern.size == kKeepSize && pattern.compression == kKeepCompression) continue;
        const auto found = records.find(NameHash(entry.name));
        if (found == records.end()) continue;
        const FatRecord& record = *found->second;
        // Every field the pattern fixes must match the record. For example, with a pattern size of
        // 1000 and compression kept, a record with unpacked_size 1000 scores +1 and one with 900
        // scores -1.
        const bool shown =
            (pattern.size == kKeepSize ||
             record.unpacked_size == static_cast<uint32_t>(pattern.size)) &&
            (pattern.compression == kKeepCompression || record.compression == pattern.compression);
        score += shown ? 1 : -1;
      }
    }
    // A tie keeps the run's own game type, or the one found first.
    if (score > best || (score == best && score > 0 && game_type == options_.game_type)) {
      best = score;
      chosen = game_type;
    }
  }
  const std::string named =
      recorded.empty() ? "names no game type" : "names the unknown game type \"" + recorded + "\"";
  Report(MessageKind::kWarning,
         FsJournalPath(fs_dir_) + " " + named + ": fifa.fat is rebuilt with the game patterns of " +
             chosen + (best > 0 ? ", which its records show" : ", this run's game type"));
  return chosen;
}

// Copies every old record of this slot in its original order. The warning is given even when no
// record was kept.
void FileSystemEngine::KeepRecords(size_t slot, const std::vector<FatRecord>& old_records) {
  int kept = 0;
  for (const FatRecord& record : old_records) {
    if (record.archive != slot) continue;
    fat_->Add(record.archive, record);
    ++kept;
  }
  Report(MessageKind::kWarning,
         ArchiveName(static_cast<int>(slot)) +
             " could not be opened: fifa.fat keeps its records (" + std::to_string(kept) +
             ") as they were; close the program that holds it or repair it, then "
             "run -fix");
}

// Returns the header name for the slot, or an empty string when none may be written. The report
// flag lets PrepareIndexFiles stay quiet while WriteHeaderFiles gives each warning once.
std::string FileSystemEngine::HeaderFileFor(size_t slot, bool report) const {
  const std::string name = ArchiveName(static_cast<int>(slot));
  const std::string header = HeaderFileName(name);
  if (header.empty()) {
    if (report)
      Report(MessageKind::kWarning,
             "No header file written for " + name + ": its name holds no \".big\"");
    return "";
  }
  // A header must never land on a file of the file system itself.
  const std::string key = platform::UpperCaseAscii(header);
  bool taken = key == "FIFA.FAT";
  for (size_t other = 0; other < fs_archives_.size() && !taken; ++other)
    taken = platform::UpperCaseAscii(ArchiveName(static_cast<int>(other))) == key;
  if (taken) {
    if (report) {
      Report(MessageKind::kWarning, "No header file written for " + name + ": " + header +
                                        " is a file of the file system");
    }
    return "";
  }
  return header;
}

// Opens replacement files for fifa.fat and the headers before any archive changes, reserving space
// from upper bounds on their sizes.
void FileSystemEngine::PrepareIndexFiles() {
  std::vector<size_t> adds(fs_tasks_.size(), 0);
  size_t records = fat_->records().size();
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    for (const Task& task : fs_tasks_[slot]) {
      if (task.op == TaskOp::kAdd) ++adds[slot];
    }
    // The slot's count becomes its current entries plus its adds, with deletes not subtracted.
    // This gives the most entries its header can need.
    if (fs_archives_[slot]) adds[slot] += fs_archives_[slot]->entries().size();
    records += adds[slot];
  }
  // A held file refuses its replacement only when it is committed: find out now.
  auto require_free = [](const std::string& path) {
    if (!platform::FileExists(path)) return;
    platform::ClearReadOnly(path);
    platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kExclusive);
  };
  require_free(fs_dir_ + "fifa.fat");
  fat_file_ = std::make_unique<platform::ReplacementFile>(fs_dir_ + "fifa.fat", "write");
  fat_file_->file().Reserve(fat_->FileSize(records));
  // Every slot gets a null place, so WriteHeaderFiles can index any slot even when headers are
  // off.
  header_files_.clear();
  header_files_.resize(fs_archives_.size());
  if (!options_.write_headers) return;
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    // A slot with tasks but no opened archive still gets its header prepared.
    if (!fs_archives_[slot] && fs_tasks_[slot].empty()) continue;
    const std::string header = HeaderFileFor(slot, false);
    if (header.empty()) continue;
    require_free(fs_dir_ + header);
    header_files_[slot] = std::make_unique<platform::ReplacementFile>(fs_dir_ + header, "write");
    header_files_[slot]->file().Reserve(HeaderFileSize(adds[slot]));
  }
}

// Headers are written only for opened archives. Each one goes into its prepared replacement file
// when there is one, otherwise straight to the path, as happens during a repair at mount time.
void FileSystemEngine::WriteHeaderFiles() {
  if (!fs_mounted_) return;
  if (options_.dry_run) {
    PlanHeaderFiles();
    return;
  }
  Report(MessageKind::kStep, "Creating new .bh files");
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    BigArchive* archive = fs_archives_[slot].get();
    if (!archive) continue;
    const std::string header = HeaderFileFor(slot, true);
    if (header.empty()) continue;
    Report(MessageKind::kNote, "Writing " + header + "...");
    if (slot < header_files_.size() && header_files_[slot]) {
      archive->WriteHeaderFile(*header_files_[slot]);
      header_files_[slot].reset();
    } else {
      archive->WriteHeaderFile(fs_dir_ + header);
    }
  }
}

}  // namespace vestrak
