/*
 * Keeps an archive's in-place batches undoable through a journal file beside it. The constructor
 * writes a header, the new head and each clipped region with its current bytes, then a trailer
 * with the body's length and FNV-1a hash, and flushes it all; the caller touches the archive only
 * after that, and calls Finish once the archive is flushed. Parse accepts a journal only when
 * trailer, hash, header and region layout all agree. RequireJournalFits then ties it to the
 * archive by its length span and head bytes. PutBack restores regions in journal order, and
 * UndoView shows that same result without writing.
 */
#include "formats/undo_journal.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "base/error.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

constexpr char kMagic[8] = {'V', 'T', 'K', 'U', 'N', 'D', 'O', '2'};
constexpr char kFirstFormatMagic[8] = {'V', 'T', 'K', 'U', 'N', 'D', 'O', '1'};
constexpr char kTrailerMark[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
// The header is 32 bytes: the magic, two uint64 lengths, then the region count and head length as
// uint32. A region header is two uint64, and the trailer holds the mark, a length and a hash, 8
// bytes each.
constexpr uint64_t kHeaderSize = 32;
constexpr uint64_t kRegionHeaderSize = 16;
constexpr uint64_t kTrailerSize = 24;
constexpr size_t kBufferSize = 1 << 20;

// Refusal appends kKept and then a what_next hint to every message, so each refusal states that
// the journal and archive were left alone.
const char* const kKept = "; the journal was kept and its archive left as it is";
const char* const kWhatNext =
    ": once the archive is whole again (vestrak --verify checks it; else put it back from a "
    "backup), delete the journal";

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
  uint64_t target_length = 0;
  uint64_t head_at = 0;  // where the head starts in the journal
  uint64_t head_length = 0;
  std::vector<SavedRegion> regions;
};

Error Refusal(const platform::File& journal, const std::string& what,
              const char* what_next = kWhatNext) {
  return Error(journal.path() + ": " + what + kKept + what_next);
}

ParsedJournal Parse(platform::File& journal) {
  ParsedJournal parsed;
  const uint64_t size = journal.Size();
  // Below 32 bytes, magic and trailer cannot both fit, so the file counts as cut short and comes
  // back incomplete rather than refused. An empty journal with no head and no regions is 56 bytes:
  // 32 of header and 24 of trailer, which stores 32.
  if (size < sizeof kMagic + kTrailerSize) return parsed;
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
  // The hash covers everything before the trailer, the same bytes the constructor fed through
  // append; the trailer itself is not hashed.
  for (uint64_t left = size - kTrailerSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    journal.ReadExact(buffer.data(), n);
    hash.Update(buffer.data(), n);
    left -= n;
  }
  // A hash mismatch is treated like a missing trailer: incomplete, so the caller discards the
  // journal instead of refusing it.
  if (hash.value() != LoadLittleEndian64(trailer + 16)) return parsed;
  uint8_t header[kHeaderSize];
  journal.Seek(0);
  journal.ReadExact(header, sizeof kMagic);
  // The magic is checked only after trailer and hash pass, so a journal of either format that was
  // cut short is still discarded as incomplete.
  if (std::memcmp(header, kFirstFormatMagic, 8) == 0) {
    throw Refusal(journal,
                  "an undo journal of an earlier version, which does not record the archive it "
                  "belongs to",
                  ": roll it back with the version that wrote it, or delete it once the archive "
                  "is whole again (vestrak --verify checks it)");
  }
  if (std::memcmp(header, kMagic, 8) != 0) throw Refusal(journal, "not an undo journal");
  // Past the trailer check the body has at least 8 bytes, but the full header needs 32.
  if (size - kTrailerSize < kHeaderSize) throw Refusal(journal, "header cut short");
  journal.ReadExact(header + sizeof kMagic, kHeaderSize - sizeof kMagic);
  parsed.archive_length = LoadLittleEndian64(header + 8);
  parsed.target_length = LoadLittleEndian64(header + 16);
  const uint32_t count = LoadLittleEndian32(header + 24);
  parsed.head_length = LoadLittleEndian32(header + 28);
  parsed.head_at = kHeaderSize;
  const uint64_t body_end = size - kTrailerSize;
  // Lengths are compared with the space left rather than added to positions, so a huge stored
  // length cannot wrap around; at stays at or below body_end throughout.
  if (parsed.head_length > body_end - parsed.head_at) throw Refusal(journal, "head cut short");
  uint64_t at = parsed.head_at + parsed.head_length;
  for (uint32_t i = 0; i < count; ++i) {
    if (body_end - at < kRegionHeaderSize)
      throw Refusal(journal, "region " + std::to_string(i) + " cut short");
    uint8_t bytes[kRegionHeaderSize];
    journal.Seek(at);
    journal.ReadExact(bytes, sizeof bytes);
    at += kRegionHeaderSize;
    // saved_at points just past the region header, where that region's saved bytes begin.
    SavedRegion saved{{LoadLittleEndian64(bytes), LoadLittleEndian64(bytes + 8)}, at};
    // The region must fit in what is left of the journal and inside the old archive length. For
    // example, with an old length of 100, {90, 20} is refused because 20 > 100 - 90.
    if (saved.region.length > body_end - at || saved.region.offset > parsed.archive_length ||
        saved.region.length > parsed.archive_length - saved.region.offset) {
      throw Refusal(journal,
                    "region " + std::to_string(i) + " lies outside the archive or the journal");
    }
    at += saved.region.length;
    parsed.regions.push_back(saved);
  }
  // Regions must end exactly at the trailer, so the count and the lengths together account for
  // every body byte.
  if (at != body_end) throw Refusal(journal, "bytes after the last region");
  parsed.complete = true;
  return parsed;
}

// Whether the saved regions together cover [from, to).
bool Covers(const std::vector<SavedRegion>& saved, uint64_t from, uint64_t to) {
  // Sweeps the regions by ascending offset and pushes from past each one that starts at or before
  // it; a gap returns false. For example, [0,10) and [5,20) cover [0,20), with from going 0, 10,
  // 20. With [12,20) instead, 12 > 10 fails. An empty range is covered.
  std::vector<UndoRegion> regions;
  for (const SavedRegion& s : saved) regions.push_back(s.region);
  std::sort(regions.begin(), regions.end(),
            [](const UndoRegion& a, const UndoRegion& b) { return a.offset < b.offset; });
  for (const UndoRegion& region : regions) {
    if (from >= to) break;
    if (region.offset > from) return false;
    from = std::max(from, region.offset + region.length);
  }
  return from >= to;
}

// Puts the saved bytes of every region that meets [position, position + n)
// over bytes (the archive's there), in the journal's order, as the roll-back
// writes them.
void PutSavedBytesOver(const ParsedJournal& parsed, const platform::File& journal,
                       uint64_t position, uint8_t* bytes, size_t n) {
  // Regions are applied in journal order, so where two overlap the later one's bytes win, which
  // matches PutBack's copy order. Each region is cut to its overlap with the window, and its saved
  // bytes are read from the same offset within the region.
  for (const SavedRegion& saved : parsed.regions) {
    const uint64_t from = std::max(position, saved.region.offset);
    const uint64_t to = std::min(position + n, saved.region.offset + saved.region.length);
    if (from >= to) continue;
    const auto count = static_cast<size_t>(to - from);
    if (journal.ReadAt(saved.saved_at + (from - saved.region.offset), bytes + (from - position),
                       count) != count) {
      throw Error(journal.path() + ": unexpected end of data");
    }
  }
}

// The archive as a complete journal's roll-back leaves it, read without
// changing anything: the archive's bytes up to the old length, each saved
// region put over them in the journal's order (as the roll-back writes them).
class UndoView final : public Stream {
 public:
  // The view owns both files and the parsed journal, and reads through them for its whole life.
  UndoView(std::unique_ptr<platform::File> archive, std::unique_ptr<platform::File> journal,
           ParsedJournal parsed)
      : archive_(std::move(archive)), journal_(std::move(journal)), parsed_(std::move(parsed)) {}

  // Advances by what ReadAt returns: n clamped to the old length, or 0 at or past it.
  size_t Read(void* buffer, size_t n) override {
    const size_t got = ReadAt(position_, buffer, n);
    position_ += got;
    return got;
  }
  // Reads are clamped to the old length, which can exceed the archive's current size when the
  // batch shortened it.
  size_t ReadAt(uint64_t position, void* buffer, size_t n) const override {
    const uint64_t length = parsed_.archive_length;
    if (position >= length) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, length - position));
    auto* bytes = static_cast<uint8_t*>(buffer);
    const size_t got = archive_->ReadAt(position, bytes, n);
    std::memset(bytes + got, 0, n - got);  // only where saved bytes go (checked on opening)
    PutSavedBytesOver(parsed_, *journal_, position, bytes, n);
    return n;
  }
  // Every write or resize raises, so the view never changes the archive.
  void Write(const void*, size_t) override { throw ReadOnly(); }
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override { return parsed_.archive_length; }
  void SetSize(uint64_t) override { throw ReadOnly(); }
  std::string Name() const override { return archive_->path(); }

 private:
  Error ReadOnly() const {
    return Error(archive_->path() + ": read as its undo journal leaves it, and not written");
  }

  std::unique_ptr<platform::File> archive_;
  std::unique_ptr<platform::File> journal_;
  ParsedJournal parsed_;
  uint64_t position_ = 0;
};

// Raises unless a complete journal fits archive: rolling it back must find
// every byte it restores, and archive must be the one its batch was changing,
// somewhere between its state before and after (see the header).
void RequireJournalFits(const ParsedJournal& parsed, platform::File& journal,
                        platform::File& archive) {
  const uint64_t size = archive.Size();
  const uint64_t before = parsed.archive_length;
  const uint64_t after = parsed.target_length;
  // A batch only cuts the archive short inside what it saved: a journal whose
  // old length reaches further would grow the archive with bytes it never had.
  if (before > after && !Covers(parsed.regions, after, before)) {
    throw Refusal(journal, "its old length of " + std::to_string(before) +
                               " bytes reaches past the length after its changes (" +
                               std::to_string(after) + " bytes) and the bytes it saved");
  }
  const std::string other =
      "it was written for another archive than the one now at " + archive.path();
  // A batch leaves the archive at the old length, at the new one, or in between while it grows or
  // shrinks. For a run from 1000 to 1200 bytes, an archive of 1100 passes and one of 900 is
  // refused.
  if (size < std::min(before, after) || size > std::max(before, after)) {
    throw Refusal(journal, other + " (that run changed an archive of " + std::to_string(before) +
                               " bytes into one of " + std::to_string(after) + "; this one has " +
                               std::to_string(size) + ")");
  }
  // Each of the first bytes is either the new one or the one the roll-back keeps.
  const uint64_t head = std::min(parsed.head_length, size);
  // For each of the first head bytes, kept is what a roll-back would leave there: the current byte
  // with the saved bytes put over it. A byte matching neither the written head nor kept is
  // refused. The check runs in 1 MiB windows, so memory stays fixed.
  std::vector<uint8_t> current(kBufferSize), kept(kBufferSize), written(kBufferSize);
  for (uint64_t at = 0; at < head;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(head - at, kBufferSize));
    if (archive.ReadAt(at, current.data(), n) != n ||
        journal.ReadAt(parsed.head_at + at, written.data(), n) != n) {
      throw Error(journal.path() + ": unexpected end of data");
    }
    std::copy_n(current.begin(), n, kept.begin());
    PutSavedBytesOver(parsed, journal, at, kept.data(), n);
    for (size_t i = 0; i < n; ++i) {
      if (current[i] != written[i] && current[i] != kept[i]) {
        throw Refusal(journal, other +
                                   " (its directory is neither the one before nor the one "
                                   "after that run's changes)");
      }
    }
    at += n;
  }
}

void PutBack(const ParsedJournal& parsed, platform::File& journal, platform::File& archive) {
  // The length is set first, so a grown archive is cut back and a shortened one is extended before
  // the regions are copied in. RequireJournalFits checked that the saved regions cover the stretch
  // between the new length and the old one.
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
                         const std::vector<UndoRegion>& regions, const UndoTarget& target)
    : path_(UndoJournalPath(archive_path)) {
  // The open is outside the try, so if it raises, the catch below does not run and nothing at
  // path_ is deleted.
  file_ = platform::File::Open(path_, platform::OpenMode::kCreateNew, platform::Share::kExclusive);
  try {
    const uint64_t length = archive.Size();
    std::vector<UndoRegion> clipped;
    for (const UndoRegion& region : regions) {
      // Regions that start at or past the archive's end, or have no length, are dropped, and the
      // rest are cut at the end. With a 100-byte archive, {90, 20} becomes {90, 10}. The header
      // records the count of this clipped list.
      if (region.offset >= length || region.length == 0) continue;
      clipped.push_back({region.offset, std::min(region.length, length - region.offset)});
    }
    JournalHash hash;
    // Every body byte goes through append, so the hash matches what Parse recomputes over the file
    // up to the trailer.
    auto append = [&](const uint8_t* bytes, size_t n) {
      file_->Write(bytes, n);
      hash.Update(bytes, n);
    };
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 8);
    StoreLittleEndian64(header + 8, length);
    StoreLittleEndian64(header + 16, target.length);
    StoreLittleEndian32(header + 24, static_cast<uint32_t>(clipped.size()));
    StoreLittleEndian32(header + 28, static_cast<uint32_t>(target.head.size()));
    append(header, sizeof header);
    append(target.head.data(), target.head.size());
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
    // The position here is the body's length, the value Parse compares with size - 24.
    StoreLittleEndian64(trailer + 8, file_->Position());
    StoreLittleEndian64(trailer + 16, hash.value());
    file_->Write(trailer, sizeof trailer);
    // Flushed before returning, so the journal is whole on disk before the caller overwrites
    // anything.
    file_->Sync();
  } catch (...) {
    // The file is closed before the deletion is tried.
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
  // Finish runs only if PutBack returns, so on failure the journal stays on disk.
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
      RequireJournalFits(parsed, *journal, archive);
      PutBack(parsed, *journal, archive);
      outcome = UndoOutcome::kRolledBack;
    }
  }
  platform::DeleteFileOrThrow(path);
  return outcome;
}

std::unique_ptr<Stream> ReadThroughUndoJournal(const std::string& archive_path,
                                               std::unique_ptr<platform::File>& archive) {
  const std::string path = UndoJournalPath(archive_path);
  if (!platform::FileExists(path)) return nullptr;
  // Opened shared, since nothing is written. On an incomplete journal the caller keeps archive; it
  // moves into the view only after RequireJournalFits passes.
  auto journal = platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kShared);
  ParsedJournal parsed = Parse(*journal);
  if (!parsed.complete) return nullptr;
  RequireJournalFits(parsed, *journal, *archive);
  return std::make_unique<UndoView>(std::move(archive), std::move(journal), std::move(parsed));
}

}  // namespace vestrak
