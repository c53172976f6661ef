/*
 * Reads, edits and writes a FAT index file. Its layout is a 12-byte header (magic, header value,
 * archive count), one fixed-size name slot per archive, a second 12-byte header (marker, record
 * size, entry count), the entry records, and the marker once more. Load checks the counts against
 * the file length before allocating and assigns the members only after all parsing has succeeded.
 * Encode rebuilds the same layout from the members, and both Save overloads write it whole.
 * Entries and hash_index_ change together: Load and Clear invalidate the index, Add reports the
 * appended entry to it, and Lookup searches through it.
 */
#include "formats/fat_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "formats/byte_order.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

constexpr int kFatHeaderSize = 12;        // magic, header value, archive count
constexpr int kFatSecondHeaderSize = 12;  // marker, record size, entry count
constexpr int kFatTrailerSize = 4;        // the marker once more
constexpr size_t kRecordsPerRead = 4096;

// Trims characters with codes up to 32 at both ends (the slot's zero padding
// goes with them).
std::string TrimSlot(const uint8_t* slot) {
  // Bytes are unsigned, so only codes 0 to 32 are trimmed; a slot holding nothing but padding
  // gives an empty name.
  size_t begin = 0;
  size_t end = kFatNameSlotSize;
  while (begin < end && slot[begin] <= 32) ++begin;
  while (end > begin && slot[end - 1] <= 32) --end;
  return std::string(reinterpret_cast<const char*>(slot) + begin, end - begin);
}

}  // namespace

// Fields sit little-endian at 0 (hash), 8 (index), 12 (unpacked size), 16 (archive), 17
// (compression) and 18 (reserved). bytes must hold the whole element, whatever the record size.
void EncodeFatEntry(const TFatEntry& entry, uint8_t* bytes) {
  StoreLittleEndian64(bytes, entry.Hash);
  StoreLittleEndian32(bytes + 8, static_cast<uint32_t>(entry.EntryIndex));
  StoreLittleEndian32(bytes + 12, entry.UnpackedSize);
  bytes[16] = entry.Archive;
  bytes[17] = entry.Compression;
  std::memcpy(bytes + 18, entry.Reserved, sizeof entry.Reserved);
}

TFatEntry DecodeFatEntry(const uint8_t* bytes, int record_size) {
  // Only the first record_size bytes are copied into a zeroed element, so any field a short record
  // lacks reads as zero. With record size 16, archive, compression and reserved are all 0.
  uint8_t element[kFatElementSize] = {};
  std::memcpy(element, bytes, static_cast<size_t>(std::clamp(record_size, 0, kFatElementSize)));
  TFatEntry entry;
  entry.Hash = LoadLittleEndian64(element);
  entry.EntryIndex = static_cast<int32_t>(LoadLittleEndian32(element + 8));
  entry.UnpackedSize = LoadLittleEndian32(element + 12);
  entry.Archive = element[16];
  entry.Compression = element[17];
  std::memcpy(entry.Reserved, element + 18, sizeof entry.Reserved);
  return entry;
}

TfifaFAT::TfifaFAT(std::string fileName) : FileName(std::move(fileName)) {}

void TfifaFAT::Load() {
  auto file = platform::File::Open(FileName, platform::OpenMode::kRead);
  const uint64_t length = file->Size();
  auto invalid = [&](const std::string& reason) {
    return Error(FileName + " is not a valid FAT file: " + reason);
  };

  uint8_t head[kFatHeaderSize];
  if (file->Read(head, sizeof head) != sizeof head) throw invalid("header cut short");
  if (std::memcmp(head, kFatMagic, 4) != 0) throw Error(FileName + " is not a valid FAT file");
  const uint32_t header_value = LoadLittleEndian32(head + 4);
  const auto archive_count = static_cast<int32_t>(LoadLittleEndian32(head + 8));
  // The header read above succeeded, so length is at least 12 and this cannot wrap.
  const uint64_t room_for_slots = length - kFatHeaderSize;
  // The product is computed in 64 bits and covers the slots plus the second header, so the two
  // reads below stay inside the file.
  if (archive_count < 0 ||
      static_cast<uint64_t>(archive_count) * kFatNameSlotSize + kFatSecondHeaderSize >
          room_for_slots) {
    throw invalid("archive count " + std::to_string(archive_count) +
                  " does not fit the file's length");
  }

  std::vector<uint8_t> slots(static_cast<size_t>(archive_count) * kFatNameSlotSize);
  file->ReadExact(slots.data(), slots.size());
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(archive_count));
  for (size_t i = 0; i < static_cast<size_t>(archive_count); ++i) {
    names.push_back(TrimSlot(slots.data() + i * kFatNameSlotSize));
  }

  uint8_t second[kFatSecondHeaderSize];
  file->ReadExact(second, sizeof second);
  const auto marker = static_cast<int32_t>(LoadLittleEndian32(second));
  const auto record_size = static_cast<int32_t>(LoadLittleEndian32(second + 4));
  auto entry_count = static_cast<int32_t>(LoadLittleEndian32(second + 8));
  if (record_size < 1 || record_size > kFatElementSize) {
    throw invalid("record size " + std::to_string(record_size) + " is not between 1 and 32");
  }
  if (entry_count < 0) throw invalid("entry count " + std::to_string(entry_count));

  // A file cut short keeps the records it still holds whole; the trailing
  // marker is not required, so it never counts against the records.
  const uint64_t available = (length - file->Position()) / static_cast<uint64_t>(record_size);
  if (available < static_cast<uint64_t>(entry_count)) {
    if (Eventer) Eventer->Report(this, kNote, "FAT is slightly damaged... fixing");
    entry_count = static_cast<int32_t>(available);
  }

  std::vector<TFatEntry> entries(static_cast<size_t>(entry_count));
  // Records are read 4096 at a time through one buffer, so each read stays bounded whatever the
  // count.
  std::vector<uint8_t> chunk(kRecordsPerRead * static_cast<size_t>(record_size));
  for (size_t done = 0; done < entries.size();) {
    size_t n = std::min(kRecordsPerRead, entries.size() - done);
    file->ReadExact(chunk.data(), n * static_cast<size_t>(record_size));
    for (size_t i = 0; i < n; ++i) {
      entries[done + i] =
          DecodeFatEntry(chunk.data() + i * static_cast<size_t>(record_size), record_size);
    }
    done += n;
  }

  // Members change only here, after every check and read, so a Load that throws leaves the object
  // as it was.
  std::memcpy(Magic, head, 4);
  HeaderValue = header_value;
  ArchiveCount = archive_count;
  ArchiveNames = std::move(names);
  Marker = marker;
  RecordSize = record_size;
  EntryCount = entry_count;
  Entries = std::move(entries);
  hash_index_.Invalidate();
}

void TfifaFAT::Save() {
  // Encoding comes first, so an invalid record size or archive count raises before the read-only
  // attribute is touched.
  std::vector<uint8_t> bytes = Encode();
  if (platform::FileExists(FileName)) platform::ClearReadOnly(FileName);
  platform::WriteFileAtomically(FileName, bytes.data(), bytes.size());
}

void TfifaFAT::Save(platform::ReplacementFile& replacement) {
  std::vector<uint8_t> bytes = Encode();
  if (platform::FileExists(FileName)) platform::ClearReadOnly(FileName);
  replacement.CommitContent(bytes.data(), bytes.size());
}

// Follows the same layout as Encode, with negative counts taken as zero, for a given number of
// records.
uint64_t TfifaFAT::FileSize(size_t records) const {
  return kFatHeaderSize + static_cast<uint64_t>(std::max(ArchiveCount, 0)) * kFatNameSlotSize +
         kFatSecondHeaderSize + records * static_cast<uint64_t>(std::max(RecordSize, 0)) +
         kFatTrailerSize;
}

std::vector<uint8_t> TfifaFAT::Encode() {
  if (RecordSize < 1 || RecordSize > kFatElementSize) {
    throw Error(FileName + ": cannot write a FAT file with record size " +
                std::to_string(RecordSize));
  }
  if (ArchiveCount < 0) {
    throw Error(FileName + ": cannot write a FAT file with archive count " +
                std::to_string(ArchiveCount));
  }
  if (Entries.size() > static_cast<size_t>(INT32_MAX))
    throw Error(FileName + ": too many FAT entries");
  const auto archive_count = static_cast<size_t>(ArchiveCount);
  const auto record_size = static_cast<size_t>(RecordSize);
  std::vector<uint8_t> bytes(kFatHeaderSize + archive_count * kFatNameSlotSize +
                             kFatSecondHeaderSize + Entries.size() * record_size + kFatTrailerSize);
  uint8_t* out = bytes.data();
  std::memcpy(out, Magic, 4);
  StoreLittleEndian32(out + 4, HeaderValue);
  StoreLittleEndian32(out + 8, static_cast<uint32_t>(ArchiveCount));
  out += kFatHeaderSize;
  for (size_t i = 0; i < archive_count; ++i, out += kFatNameSlotSize) {
    // Slots past the end of ArchiveNames stay all zero. Longer names are cut to the slot size, and
    // shorter ones keep the buffer's zero padding.
    if (i < ArchiveNames.size()) {
      const std::string& name = ArchiveNames[i];
      std::memcpy(out, name.data(), std::min<size_t>(name.size(), kFatNameSlotSize));
    }
  }
  // Encode sets EntryCount to the number of records it writes, whatever it held before.
  EntryCount = static_cast<int32_t>(Entries.size());
  StoreLittleEndian32(out, static_cast<uint32_t>(Marker));
  StoreLittleEndian32(out + 4, static_cast<uint32_t>(RecordSize));
  StoreLittleEndian32(out + 8, static_cast<uint32_t>(EntryCount));
  out += kFatSecondHeaderSize;
  uint8_t element[kFatElementSize];
  for (const TFatEntry& entry : Entries) {
    EncodeFatEntry(entry, element);
    // Only the first record_size bytes of each encoded element are written, the reverse of
    // DecodeFatEntry's short copy.
    std::memcpy(out, element, record_size);
    out += record_size;
  }
  StoreLittleEndian32(out, static_cast<uint32_t>(Marker));
  return bytes;
}

namespace {
uint64_t HashOf(const TFatEntry& entry) { return entry.Hash; }
}  // namespace

int TfifaFAT::Lookup(std::string_view name) const {
  if (Entries.empty()) return -1;
  return hash_index_.Find(Entries, NameHash(name), HashOf);
}

void TfifaFAT::Clear() {
  Entries.clear();
  EntryCount = 0;
  hash_index_.Invalidate();
}

void TfifaFAT::Add(uint8_t archive, const TFatEntry& entry) {
  Entries.push_back(entry);
  // The archive argument replaces the archive field of the given entry.
  Entries.back().Archive = archive;
  EntryCount = static_cast<int32_t>(Entries.size());
  hash_index_.Appended(Entries, HashOf);
}

void TfifaFAT::CreateEmpty() {
  std::memcpy(Magic, kFatMagic, 4);
  HeaderValue = 0;
  ArchiveCount = kFatDefaultArchiveCount;
  Marker = kFatDefaultMarker;
  RecordSize = kFatDefaultRecordSize;
  ArchiveNames.clear();
  for (int32_t i = 0; i < ArchiveCount; ++i) {
    char name[32];
    // Precision 2 pads the number with zeros to two digits, giving zdata_00.big, zdata_01.big and
    // so on.
    std::snprintf(name, sizeof name, "zdata_%.2d.big", static_cast<int>(i));
    ArchiveNames.push_back(name);
  }
  // Clear resets the entries and the index, and Save then writes the empty file at once.
  Clear();
  Save();
}

}  // namespace vestrak
