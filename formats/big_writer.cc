// The writing half of TfifaBIG: new archives, directory writes, the temporary
// file, Rebuild and ApplyChanges. Both rewrites are planned in full first
// (big_change_plan.h), so a batch is refused before anything is written, and
// then written into a temporary file that replaces the archive atomically only
// once it is complete, directory included.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "formats/big_archive.h"
#include "formats/big_change_plan.h"
#include "formats/plan_writer.h"
#include "formats/undo_journal.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

void TfifaBIG::CreateNew() {
  if (platform::FileExists(FileName)) platform::ClearReadOnly(FileName);
  Stream = platform::File::Open(FileName, platform::OpenMode::kCreate, platform::Share::kExclusive);
  std::memcpy(Magic, kBigMagicF, 4);
  ArchiveSize = kBigHeaderSize;
  EntryCount = 0;
  HeaderSize = kBigHeaderSize;
  Entries.clear();
  InvalidateIndex();
}

void TfifaBIG::WriteDirectory(bool zeroFill) {
  platform::File& archive = WritableFile();
  if (zeroFill) {
    archive.Seek(0);
    archive.WriteZeros(static_cast<uint64_t>(AlignUp(DirectorySize())));
  }
  std::erase_if(Entries, [](const TBigEntry& entry) { return entry.Size == -1; });
  InvalidateIndex();
  EntryCount = static_cast<int32_t>(Entries.size());
  HeaderSize = static_cast<int32_t>(DirectoryLength(Entries));
  ArchiveSize = static_cast<uint32_t>(archive.Size());
  std::vector<uint8_t> bytes = EncodeDirectory(Magic, ArchiveSize, Entries);
  archive.Seek(0);
  archive.Write(bytes.data(), bytes.size());
}

void TfifaBIG::BeginTempFile() {
  Report(kStep, "Creating temporary file for " + FileName);
  DiscardTempFile();
  TempFile = std::make_unique<platform::ReplacementFile>(FileName);
}

void TfifaBIG::DiscardTempFile() noexcept { TempFile.reset(); }

void TfifaBIG::CommitTempFile() {
  if (!TempFile) throw Error(FileName + ": no temporary file to commit");
  // The archive's own handle holds it exclusively; the rename needs it closed.
  Stream.reset();
  try {
    TempFile->Commit();
  } catch (...) {
    DiscardTempFile();
    try {
      Stream = platform::File::Open(FileName, platform::OpenMode::kReadWrite,
                                    platform::Share::kExclusive);
    } catch (...) {
      // The failed replacement is what the caller needs to hear about.
    }
    throw;
  }
  DiscardTempFile();
  Stream =
      platform::File::Open(FileName, platform::OpenMode::kReadWrite, platform::Share::kExclusive);
}

void TfifaBIG::RequireEntriesInsideFile(const char* operation) const {
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (IsEntryInsideFile(static_cast<int>(i))) continue;
    const TBigEntry& entry = Entries[i];
    throw Error(
        FileName + ": entry " + std::to_string(i) + " \"" + entry.Name +
        "\" lies outside the file (offset " + std::to_string(static_cast<uint32_t>(entry.Offset)) +
        ", size " + std::to_string(static_cast<uint32_t>(entry.Size)) + ", file length " +
        std::to_string(OpenStream().Size()) + "); " + operation + " refused, nothing was changed");
  }
}

void TfifaBIG::RunRewrite(const BigPlan& plan) {
  PlanWriter writer;
  auto report = [this](const std::string& text) { Report(kStep, text); };
  for (const InPlaceWrite& write : plan.in_place) report(write.report);
  BeginTempFile();
  uint32_t length = 0;
  try {
    platform::File& temp = TempFile->file();
    writer.WriteRewrite(plan, *Stream, temp, report);
    if (temp.Size() != static_cast<uint64_t>(plan.final_length)) {
      throw Error(FileName + ": rewritten archive has " + std::to_string(temp.Size()) +
                  " bytes instead of " + std::to_string(plan.final_length) +
                  "; the archive was left unchanged");
    }
    length = static_cast<uint32_t>(plan.final_length);
    std::vector<uint8_t> directory = EncodeDirectory(Magic, length, plan.entries);
    temp.Seek(0);
    temp.Write(directory.data(), directory.size());
  } catch (...) {
    DiscardTempFile();
    throw;
  }
  CommitTempFile();
  Entries = plan.entries;
  InvalidateIndex();
  EntryCount = static_cast<int32_t>(Entries.size());
  HeaderSize = static_cast<int32_t>(DirectoryLength(Entries));
  ArchiveSize = length;
}

void TfifaBIG::Rebuild() {
  platform::File& archive = WritableFile();
  if (Entries.empty()) {
    WriteDirectory(false);
    return;
  }
  RequireEntriesInsideFile("rebuild");
  RunRewrite(PlanRebuild(FileName, Entries, static_cast<int64_t>(archive.Size())));
}

void TfifaBIG::ApplyChanges(
    std::vector<int> indexes, std::vector<vestrak::Stream*> streams,
    const std::vector<std::pair<std::string, vestrak::Stream*>>& additions) {
  platform::File& archive = WritableFile();
  if (indexes.size() != streams.size()) {
    throw Error(FileName + ": " + std::to_string(indexes.size()) + " entry indexes but " +
                std::to_string(streams.size()) + " streams; nothing was changed");
  }
  std::vector<bool> seen(Entries.size(), false);
  std::vector<BigChange> changes;
  changes.reserve(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    const int index = indexes[i];
    if (index < 0 || static_cast<size_t>(index) >= Entries.size()) {
      throw Error(FileName + ": no entry " + std::to_string(index) +
                  " to change; nothing was changed");
    }
    if (seen[static_cast<size_t>(index)]) {
      throw Error(FileName + ": entry " + std::to_string(index) +
                  " is changed twice in one batch; nothing was changed");
    }
    seen[static_cast<size_t>(index)] = true;
    changes.push_back({index, streams[i]});
  }
  std::vector<BigAddition> adds;
  adds.reserve(additions.size());
  for (const auto& [name, data] : additions) {
    if (!data)
      throw Error(FileName + ": addition \"" + name + "\" has no data; nothing was changed");
    adds.push_back({name, data});
  }
  RequireEntriesInsideFile("changes");

  BigPlan plan = PlanChanges(FileName, Entries, static_cast<int64_t>(archive.Size()),
                             std::move(changes), adds);
  if (plan.rewrite) {
    RunRewrite(plan);
    return;
  }
  ApplyInPlace(plan);
}

void TfifaBIG::ApplyInPlace(BigPlan& plan) {
  platform::File& archive = WritableFile();
  const auto length = static_cast<int64_t>(archive.Size());
  // What the batch overwrites: the directory it writes and each write's room.
  // A last entry that shrinks cuts the file, so its room runs to the old end.
  std::vector<TBigEntry> kept = plan.entries;
  std::erase_if(kept, [](const TBigEntry& entry) { return entry.Size == -1; });
  std::vector<UndoRegion> regions = {{0, static_cast<uint64_t>(DirectoryLength(kept))}};
  int64_t end = length;
  for (const InPlaceWrite& write : plan.in_place) {
    const int64_t write_end = write.offset + write.size + write.zeros;
    end = std::max(end, write_end);
    const int64_t room_end = write.cut ? std::max(write_end, length) : write_end;
    regions.push_back(
        {static_cast<uint64_t>(write.offset), static_cast<uint64_t>(room_end - write.offset)});
  }
  UndoJournal journal(archive, FileName, regions);

  std::vector<TBigEntry> old_entries = Entries;
  const int32_t old_count = EntryCount, old_header_size = HeaderSize;
  const uint32_t old_size = ArchiveSize;
  try {
    // A last entry that grows makes the file longer: have the space first, so a
    // full disk stops the batch before any byte of the archive is overwritten.
    archive.Reserve(static_cast<uint64_t>(end));
    PlanWriter writer;
    writer.WriteInPlace(plan, archive, [this](const std::string& text) { Report(kStep, text); });
    Entries = std::move(plan.entries);
    InvalidateIndex();
    WriteDirectory(false);
    archive.SyncData();
  } catch (...) {
    try {
      journal.RollBack(archive);
    } catch (...) {
      // The journal stays, and the next run that opens the archive rolls it back.
    }
    Entries = std::move(old_entries);
    InvalidateIndex();
    EntryCount = old_count;
    HeaderSize = old_header_size;
    ArchiveSize = old_size;
    throw;
  }
  journal.Finish();
}

}  // namespace vestrak
