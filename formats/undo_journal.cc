#include "formats/undo_journal.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/error.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

constexpr char kMagic[8] = {'V', 'T', 'K', 'U', 'N', 'D', 'O', '1'};
constexpr char kTrailerMark[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr uint64_t kHeaderSize = 20;
constexpr uint64_t kRegionHeaderSize = 16;
constexpr uint64_t kTrailerSize = 24;
constexpr size_t kBufferSize = 1 << 20;

// 64-bit FNV-1a: cheap, and enough to tell a journal cut short from a whole one.
class JournalHash {
 public:
  void Update(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// The regions of a complete journal, where their saved bytes start in it.
struct SavedRegion {
  UndoRegion region;
  uint64_t saved_at = 0;
};

struct ParsedJournal {
  bool complete = false;
  uint64_t archive_length = 0;
  std::vector<SavedRegion> regions;
};

ParsedJournal Parse(platform::File& journal) {
  ParsedJournal parsed;
  const uint64_t size = journal.Size();
  if (size < kHeaderSize + kTrailerSize) return parsed;
  uint8_t trailer[kTrailerSize];
  journal.Seek(size - kTrailerSize);
  journal.ReadExact(trailer, sizeof trailer);
  if (std::memcmp(trailer, kTrailerMark, 8) != 0 ||
      LoadLittleEndian64(trailer + 8) != size - kTrailerSize) {
    return parsed;  // cut short while it was written: the archive was not touched yet
  }
  JournalHash hash;
  std::vector<uint8_t> buffer(kBufferSize);
  journal.Seek(0);
  for (uint64_t left = size - kTrailerSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    journal.ReadExact(buffer.data(), n);
    hash.Update(buffer.data(), n);
    left -= n;
  }
  if (hash.value() != LoadLittleEndian64(trailer + 16)) return parsed;
  const auto damaged = [&journal](const std::string& what) {
    return Error(journal.path() + ": " + what +
                 "; the journal was kept and its archive left as it is");
  };
  uint8_t header[kHeaderSize];
  journal.Seek(0);
  journal.ReadExact(header, sizeof header);
  if (std::memcmp(header, kMagic, 8) != 0) throw damaged("not an undo journal");
  parsed.archive_length = LoadLittleEndian64(header + 8);
  const uint32_t count = LoadLittleEndian32(header + 16);
  uint64_t at = kHeaderSize;
  const uint64_t body_end = size - kTrailerSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (body_end - at < kRegionHeaderSize)
      throw damaged("region " + std::to_string(i) + " cut short");
    uint8_t bytes[kRegionHeaderSize];
    journal.Seek(at);
    journal.ReadExact(bytes, sizeof bytes);
    at += kRegionHeaderSize;
    SavedRegion saved{{LoadLittleEndian64(bytes), LoadLittleEndian64(bytes + 8)}, at};
    if (saved.region.length > body_end - at || saved.region.offset > parsed.archive_length ||
        saved.region.length > parsed.archive_length - saved.region.offset) {
      throw damaged("region " + std::to_string(i) + " lies outside the archive or the journal");
    }
    at += saved.region.length;
    parsed.regions.push_back(saved);
  }
  if (at != body_end) throw damaged("bytes after the last region");
  parsed.complete = true;
  return parsed;
}

void PutBack(const ParsedJournal& parsed, platform::File& journal, platform::File& archive) {
  archive.SetSize(parsed.archive_length);
  for (const SavedRegion& saved : parsed.regions) {
    platform::CopyFileRange(journal, saved.saved_at, archive, saved.region.offset,
                            saved.region.length);
  }
  archive.SyncData();
}

}  // namespace

std::string UndoJournalPath(const std::string& archive_path) { return archive_path + ".undo"; }

UndoJournal::UndoJournal(platform::File& archive, const std::string& archive_path,
                         const std::vector<UndoRegion>& regions)
    : path_(UndoJournalPath(archive_path)) {
  file_ = platform::File::Open(path_, platform::OpenMode::kCreateNew, platform::Share::kExclusive);
  try {
    const uint64_t length = archive.Size();
    std::vector<UndoRegion> clipped;
    for (const UndoRegion& region : regions) {
      if (region.offset >= length || region.length == 0) continue;
      clipped.push_back({region.offset, std::min(region.length, length - region.offset)});
    }
    JournalHash hash;
    auto append = [&](const uint8_t* bytes, size_t n) {
      file_->Write(bytes, n);
      hash.Update(bytes, n);
    };
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 8);
    StoreLittleEndian64(header + 8, length);
    StoreLittleEndian32(header + 16, static_cast<uint32_t>(clipped.size()));
    append(header, sizeof header);
    std::vector<uint8_t> buffer(kBufferSize);
    for (const UndoRegion& region : clipped) {
      uint8_t bytes[kRegionHeaderSize];
      StoreLittleEndian64(bytes, region.offset);
      StoreLittleEndian64(bytes + 8, region.length);
      append(bytes, sizeof bytes);
      archive.Seek(region.offset);
      for (uint64_t left = region.length; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        archive.ReadExact(buffer.data(), n);
        append(buffer.data(), n);
        left -= n;
      }
    }
    uint8_t trailer[kTrailerSize];
    std::memcpy(trailer, kTrailerMark, 8);
    StoreLittleEndian64(trailer + 8, file_->Position());
    StoreLittleEndian64(trailer + 16, hash.value());
    file_->Write(trailer, sizeof trailer);
    file_->Sync();
  } catch (...) {
    file_.reset();
    platform::TryDeleteFile(path_);  // incomplete, so harmless if it stays
    throw;
  }
}

UndoJournal::~UndoJournal() = default;

void UndoJournal::Finish() {
  file_.reset();
  platform::DeleteFileOrThrow(path_);
}

void UndoJournal::RollBack(platform::File& archive) {
  PutBack(Parse(*file_), *file_, archive);
  Finish();
}

UndoOutcome RollBackUndoJournal(const std::string& archive_path, platform::File& archive) {
  const std::string path = UndoJournalPath(archive_path);
  if (!platform::FileExists(path)) return UndoOutcome::kNoJournal;
  UndoOutcome outcome = UndoOutcome::kDiscarded;
  {
    auto journal =
        platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kExclusive);
    const ParsedJournal parsed = Parse(*journal);
    if (parsed.complete) {
      PutBack(parsed, *journal, archive);
      outcome = UndoOutcome::kRolledBack;
    }
  }
  platform::DeleteFileOrThrow(path);
  return outcome;
}

}  // namespace vestrak
