// The writing half of BigArchive: new archives, directory writes, the temporary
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

void BigArchive::CreateNew() {
  Close();
  std::memcpy(magic_, kBigMagicF, 4);
  archive_size_ = kBigHeaderSize;
  header_size_ = kBigHeaderSize;
  entries_.clear();
  InvalidateIndex();
  read_only_ = false;
  // A run stopped at any moment leaves no archive, or a whole empty one that a
  // later run can open: never an empty file that is no archive at all.
  if (platform::FileExists(file_name_)) platform::ClearReadOnly(file_name_);
  {
    platform::ReplacementFile created(file_name_, "create");
    const std::vector<uint8_t> header = EncodeDirectory(magic_, archive_size_, entries_);
    created.CommitContent(header.data(), header.size());
  }
  stream_ =
      platform::File::Open(file_name_, platform::OpenMode::kReadWrite, platform::Share::kExclusive);
}

void BigArchive::WriteDirectory(bool zero_fill) {
  platform::File& archive = WritableFile();
  if (zero_fill) {
    archive.Seek(0);
    archive.WriteZeros(static_cast<uint64_t>(AlignUp(DirectorySize())));
  }
  std::erase_if(entries_, [](const BigEntry& entry) { return entry.size == -1; });
  InvalidateIndex();
  header_size_ = static_cast<int32_t>(DirectoryLength(entries_));
  archive_size_ = static_cast<uint32_t>(archive.Size());
  std::vector<uint8_t> bytes = EncodeDirectory(magic_, archive_size_, entries_);
  archive.Seek(0);
  archive.Write(bytes.data(), bytes.size());
}

void BigArchive::BeginTempFile() {
  Report(MessageKind::kStep, "Creating temporary file for " + file_name_);
  DiscardTempFile();
  temp_file_ = std::make_unique<platform::ReplacementFile>(file_name_);
}

void BigArchive::DiscardTempFile() noexcept { temp_file_.reset(); }

void BigArchive::CommitTempFile() {
  if (!temp_file_) throw Error(file_name_ + ": no temporary file to commit");
  // The archive's own handle holds it exclusively; the rename needs it closed.
  stream_.reset();
  try {
    temp_file_->Commit();
  } catch (...) {
    DiscardTempFile();
    try {
      stream_ = platform::File::Open(file_name_, platform::OpenMode::kReadWrite,
                                     platform::Share::kExclusive);
    } catch (...) {
      // The failed replacement is what the caller needs to hear about.
    }
    throw;
  }
  DiscardTempFile();
  stream_ =
      platform::File::Open(file_name_, platform::OpenMode::kReadWrite, platform::Share::kExclusive);
}

void BigArchive::RequireEntriesInsideFile(const char* operation) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (IsEntryInsideFile(static_cast<int>(i))) continue;
    const BigEntry& entry = entries_[i];
    throw Error(
        file_name_ + ": entry " + std::to_string(i) + " \"" + entry.name +
        "\" lies outside the file (offset " + std::to_string(static_cast<uint32_t>(entry.offset)) +
        ", size " + std::to_string(static_cast<uint32_t>(entry.size)) + ", file length " +
        std::to_string(OpenStream().Size()) + "); " + operation + " refused, nothing was changed");
  }
}

void BigArchive::RunRewrite(const BigPlan& plan) {
  PlanWriter writer;
  auto report = [this](const std::string& text) { Report(MessageKind::kStep, text); };
  for (const InPlaceWrite& write : plan.in_place) report(write.report);
  BeginTempFile();
  uint32_t length = 0;
  try {
    platform::File& temp = temp_file_->file();
    writer.WriteRewrite(plan, *stream_, temp, report);
    if (temp.Size() != static_cast<uint64_t>(plan.final_length)) {
      throw Error(file_name_ + ": rewritten archive has " + std::to_string(temp.Size()) +
                  " bytes instead of " + std::to_string(plan.final_length) +
                  "; the archive was left unchanged");
    }
    length = static_cast<uint32_t>(plan.final_length);
    std::vector<uint8_t> directory = EncodeDirectory(magic_, length, plan.entries);
    temp.Seek(0);
    temp.Write(directory.data(), directory.size());
  } catch (...) {
    DiscardTempFile();
    throw;
  }
  CommitTempFile();
  entries_ = plan.entries;
  InvalidateIndex();
  header_size_ = static_cast<int32_t>(DirectoryLength(entries_));
  archive_size_ = length;
}

void BigArchive::Rebuild() {
  platform::File& archive = WritableFile();
  if (entries_.empty()) {
    WriteDirectory(false);
    return;
  }
  RequireEntriesInsideFile("rebuild");
  RunRewrite(PlanRebuild(file_name_, entries_, static_cast<int64_t>(archive.Size())));
}

void BigArchive::ApplyChanges(
    std::vector<int> indexes, std::vector<vestrak::Stream*> streams,
    const std::vector<std::pair<std::string, vestrak::Stream*>>& additions) {
  platform::File& archive = WritableFile();
  if (indexes.size() != streams.size()) {
    throw Error(file_name_ + ": " + std::to_string(indexes.size()) + " entry indexes but " +
                std::to_string(streams.size()) + " streams; nothing was changed");
  }
  std::vector<bool> seen(entries_.size(), false);
  std::vector<BigChange> changes;
  changes.reserve(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    const int index = indexes[i];
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
      throw Error(file_name_ + ": no entry " + std::to_string(index) +
                  " to change; nothing was changed");
    }
    if (seen[static_cast<size_t>(index)]) {
      throw Error(file_name_ + ": entry " + std::to_string(index) +
                  " is changed twice in one batch; nothing was changed");
    }
    seen[static_cast<size_t>(index)] = true;
    changes.push_back({index, streams[i]});
  }
  std::vector<BigAddition> adds;
  adds.reserve(additions.size());
  for (const auto& [name, data] : additions) {
    if (!data)
      throw Error(file_name_ + ": addition \"" + name + "\" has no data; nothing was changed");
    adds.push_back({name, data});
  }
  RequireEntriesInsideFile("changes");

  BigPlan plan = PlanChanges(file_name_, entries_, static_cast<int64_t>(archive.Size()),
                             std::move(changes), adds);
  if (plan.rewrite) {
    RunRewrite(plan);
    return;
  }
  ApplyInPlace(plan);
}

void BigArchive::ApplyInPlace(BigPlan& plan) {
  platform::File& archive = WritableFile();
  const auto length = static_cast<int64_t>(archive.Size());
  // What the batch overwrites: the directory it writes and each write's room.
  // A last entry that shrinks cuts the file, so its room runs to the old end.
  std::vector<BigEntry> kept = plan.entries;
  std::erase_if(kept, [](const BigEntry& entry) { return entry.size == -1; });
  std::vector<UndoRegion> regions = {{0, static_cast<uint64_t>(DirectoryLength(kept))}};
  int64_t end = length;
  for (const InPlaceWrite& write : plan.in_place) {
    const int64_t write_end = write.offset + write.size + write.zeros;
    end = std::max(end, write_end);
    const int64_t room_end = write.cut ? std::max(write_end, length) : write_end;
    regions.push_back(
        {static_cast<uint64_t>(write.offset), static_cast<uint64_t>(room_end - write.offset)});
  }
  // The journal also records what the batch leaves, so that it is only ever
  // rolled back onto this archive.
  const auto final_length = static_cast<uint32_t>(plan.final_length);
  UndoTarget target{final_length, EncodeDirectory(magic_, final_length, kept)};
  UndoJournal journal(archive, file_name_, regions, target);

  std::vector<BigEntry> old_entries = entries_;
  const int32_t old_header_size = header_size_;
  const uint32_t old_size = archive_size_;
  try {
    // A last entry that grows makes the file longer: have the space first, so a
    // full disk stops the batch before any byte of the archive is overwritten.
    archive.Reserve(static_cast<uint64_t>(end));
    PlanWriter writer;
    writer.WriteInPlace(plan, archive,
                        [this](const std::string& text) { Report(MessageKind::kStep, text); });
    if (archive.Size() != final_length) {
      throw Error(file_name_ + ": in-place writes left " + std::to_string(archive.Size()) +
                  " bytes instead of " + std::to_string(final_length) +
                  "; the archive was left unchanged");
    }
    entries_ = std::move(kept);
    InvalidateIndex();
    header_size_ = static_cast<int32_t>(DirectoryLength(entries_));
    archive_size_ = final_length;
    archive.Seek(0);
    archive.Write(target.head.data(), target.head.size());
    archive.SyncData();
  } catch (...) {
    try {
      journal.RollBack(archive);
    } catch (...) {
      // The journal stays, and the next run that opens the archive rolls it back.
    }
    entries_ = std::move(old_entries);
    InvalidateIndex();
    header_size_ = old_header_size;
    archive_size_ = old_size;
    throw;
  }
  journal.Finish();
}

}  // namespace vestrak
