/*
 * Reads, checks and writes fifa.fat for FatIndex. Load runs the helpers in file order into locals:
 * the first header, the name slots, the second header, a count of the records that fit, then the
 * records. Only at the end does it move them into the members. Both Save overloads go through
 * Encode, which lays out the whole file in one buffer from the members and writes records().size()
 * as the entry count. Lookup, Clear and Add keep hash_index_ in step with records_: replacing the
 * list invalidates the index, while a single append extends it.
 */
#include "formats/fat_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// With the 16-byte name slots these sizes give every file length: 12 + 16N + 12 + R·M + 4.
constexpr int kFatHeaderSize = 12;        // magic, header value, archive count
constexpr int kFatSecondHeaderSize = 12;  // marker, record size, entry count
constexpr int kFatTrailerSize = 4;        // the marker once more
// Records are read in chunks of this many, so the buffer stays at most 4096·32 bytes whatever
// entry count the file claims.
constexpr size_t kRecordsPerRead = 4096;

// Trims characters with codes up to 32 at both ends (the slot's zero padding
// goes with them).
std::string TrimSlot(const uint8_t* slot) {
  // Bytes are compared as unsigned, so codes 128 and up are kept. A slot holding "zdata_00.big"
  // and four zero bytes gives the 12-character name, and an all-blank slot gives an empty one.
  size_t begin = 0;
  size_t end = kFatNameSlotSize;
  while (begin < end && slot[begin] <= 32) ++begin;
  while (end > begin && slot[end - 1] <= 32) --end;
  return std::string(reinterpret_cast<const char*>(slot) + begin, end - begin);
}

Error InvalidFat(const std::string& file_name, const std::string& reason) {
  return Error(file_name + " is not a valid FAT file: " + reason);
}

// The first header: magic, header value and archive count.
struct FatHeader {
  uint8_t magic[4] = {};
  uint32_t header_value = 0;
  int32_t archive_count = 0;
};

// Reads the first header and checks that the archive name slots and the second
// header fit into the file's length.
FatHeader ReadFatHeader(platform::File& file, uint64_t length, const std::string& file_name) {
  uint8_t head[kFatHeaderSize];
  // A file shorter than 12 bytes fails here with a reason, while a wrong magic raises the bare
  // message with none.
  if (file.Read(head, sizeof head) != sizeof head) throw InvalidFat(file_name, "header cut short");
  if (std::memcmp(head, kFatMagic, 4) != 0) throw Error(file_name + " is not a valid FAT file");
  FatHeader header;
  std::memcpy(header.magic, head, 4);
  header.header_value = LoadLittleEndian32(head + 4);
  header.archive_count = static_cast<int32_t>(LoadLittleEndian32(head + 8));
  // length is at least 12 here because the 12 header bytes were read. The slots and the 12-byte
  // second header must fit in what follows: with N = 100 that takes 1,612 bytes. The product is
  // taken in 64 bits, so no int32 count overflows it.
  const uint64_t room_for_slots = length - kFatHeaderSize;
  if (header.archive_count < 0 ||
      static_cast<uint64_t>(header.archive_count) * kFatNameSlotSize + kFatSecondHeaderSize >
          room_for_slots) {
    throw InvalidFat(file_name, "archive count " + std::to_string(header.archive_count) +
                                    " does not fit the file's length");
  }
  return header;
}

// The archive names, one trimmed slot each; archive_count is checked against the
// file's length.
std::vector<std::string> ReadArchiveNames(platform::File& file, int32_t archive_count) {
  // Load calls this only after ReadFatHeader has checked the count against the file length, so the
  // allocation is bounded by the file's size.
  std::vector<uint8_t> slots(static_cast<size_t>(archive_count) * kFatNameSlotSize);
  file.ReadExact(slots.data(), slots.size());
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(archive_count));
  for (size_t i = 0; i < static_cast<size_t>(archive_count); ++i) {
    names.push_back(TrimSlot(slots.data() + i * kFatNameSlotSize));
  }
  return names;
}

// The second header: marker, record size and entry count.
struct RecordTable {
  int32_t marker = 0;
  int32_t record_size = 0;
  int32_t entry_count = 0;
};

RecordTable ReadRecordTableHeader(platform::File& file, const std::string& file_name) {
  uint8_t second[kFatSecondHeaderSize];
  file.ReadExact(second, sizeof second);
  RecordTable table;
  table.marker = static_cast<int32_t>(LoadLittleEndian32(second));
  table.record_size = static_cast<int32_t>(LoadLittleEndian32(second + 4));
  table.entry_count = static_cast<int32_t>(LoadLittleEndian32(second + 8));
  // A record fills the first record_size bytes of a 32-byte element, so only 1..32 can be decoded
  // and later re-encoded.
  if (table.record_size < 1 || table.record_size > kFatElementSize) {
    throw InvalidFat(
        file_name, "record size " + std::to_string(table.record_size) + " is not between 1 and 32");
  }
  if (table.entry_count < 0) {
    throw InvalidFat(file_name, "entry count " + std::to_string(table.entry_count));
  }
  return table;
}

// How many records to read. A file cut short keeps the records it still holds
// whole; the trailing marker is not required, so it never counts against the
// records.
int32_t RecordsPresent(platform::File& file, uint64_t length, const RecordTable& table,
                       MessageSink* sink) {
  // The trailer's bytes count as available, so they never cost a record. With N = 100 the records
  // start at 1,624; a 1,688-byte file with R = 20 gives 64 / 20 = 3 whole records. If the header
  // says 4, the note is sent and 3 are read.
  const uint64_t available = (length - file.Position()) / static_cast<uint64_t>(table.record_size);
  if (available >= static_cast<uint64_t>(table.entry_count)) return table.entry_count;
  ReportTo(sink, MessageKind::kNote, "FAT is slightly damaged... fixing");
  return static_cast<int32_t>(available);
}

std::vector<FatRecord> ReadRecords(platform::File& file, const RecordTable& table) {
  const auto record_size = static_cast<size_t>(table.record_size);
  // entry_count is the value RecordsPresent returned, so every ReadExact below stays within the
  // file.
  std::vector<FatRecord> entries(static_cast<size_t>(table.entry_count));
  std::vector<uint8_t> chunk(kRecordsPerRead * record_size);
  for (size_t done = 0; done < entries.size();) {
    size_t n = std::min(kRecordsPerRead, entries.size() - done);
    // With M = 5,000 this makes two reads, of 4,096 and 904 records.
    file.ReadExact(chunk.data(), n * record_size);
    for (size_t i = 0; i < n; ++i) {
      entries[done + i] = DecodeFatRecord(chunk.data() + i * record_size, table.record_size);
    }
    done += n;
  }
  return entries;
}

}  // namespace

void EncodeFatRecord(const FatRecord& entry, uint8_t* bytes) {
  StoreLittleEndian64(bytes, entry.hash);
  // A negative entry_index is stored as its two's-complement bits and comes back unchanged through
  // DecodeFatRecord.
  StoreLittleEndian32(bytes + 8, static_cast<uint32_t>(entry.entry_index));
  StoreLittleEndian32(bytes + 12, entry.unpacked_size);
  bytes[16] = entry.archive;
  bytes[17] = entry.compression;
  // All 32 bytes are written, but Encode copies only the first record_size of them. With R = 20,
  // only reserved[0] and reserved[1] reach the file.
  std::memcpy(bytes + 18, entry.reserved, sizeof entry.reserved);
}

FatRecord DecodeFatRecord(const uint8_t* bytes, int record_size) {
  uint8_t element[kFatElementSize] = {};
  // The clamp keeps the copy within the element for any record_size. With R = 20, bytes 20..31
  // stay zero, so reserved[2..13] decode as zero.
  std::memcpy(element, bytes, static_cast<size_t>(std::clamp(record_size, 0, kFatElementSize)));
  FatRecord entry;
  entry.hash = LoadLittleEndian64(element);
  entry.entry_index = static_cast<int32_t>(LoadLittleEndian32(element + 8));
  entry.unpacked_size = LoadLittleEndian32(element + 12);
  entry.archive = element[16];
  entry.compression = element[17];
  std::memcpy(entry.reserved, element + 18, sizeof entry.reserved);
  return entry;
}

FatIndex::FatIndex(std::string file_name, MessageSink* sink)
    : file_name_(std::move(file_name)), sink_(sink) {}

void FatIndex::Load() {
  auto file = platform::File::Open(file_name_, platform::OpenMode::kRead);
  const uint64_t length = file->Size();
  const FatHeader header = ReadFatHeader(*file, length, file_name_);
  std::vector<std::string> names = ReadArchiveNames(*file, header.archive_count);
  RecordTable table = ReadRecordTableHeader(*file, file_name_);
  table.entry_count = RecordsPresent(*file, length, table, sink_);
  std::vector<FatRecord> entries = ReadRecords(*file, table);

  // Nothing above touched the members, so an exception from any step leaves the previous contents
  // in place.
  std::memcpy(magic_, header.magic, 4);
  header_value_ = header.header_value;
  archive_count_ = header.archive_count;
  archive_names_ = std::move(names);
  marker_ = table.marker;
  record_size_ = table.record_size;
  records_ = std::move(entries);
  // The whole list was replaced. The index notices only length changes, so a new list of equal
  // length would otherwise keep stale positions.
  hash_index_.Invalidate();
}

void FatIndex::Save() {
  std::vector<uint8_t> bytes = Encode();
  // The existence check lets Save also create a file that is not there yet, as CreateEmpty does.
  if (platform::FileExists(file_name_)) platform::ClearReadOnly(file_name_);
  platform::WriteFileAtomically(file_name_, bytes.data(), bytes.size());
}

void FatIndex::Save(platform::ReplacementFile& replacement) {
  // Encode raises before the read-only attribute is touched or the replacement is committed.
  std::vector<uint8_t> bytes = Encode();
  if (platform::FileExists(file_name_)) platform::ClearReadOnly(file_name_);
  replacement.CommitContent(bytes.data(), bytes.size());
}

// This gives the same length Encode allocates, with negative fields counted as 0. With N = 100, R
// = 20 and 3 records: 12 + 1,600 + 12 + 60 + 4 = 1,688 bytes.
uint64_t FatIndex::FileSize(size_t records) const {
  return kFatHeaderSize + static_cast<uint64_t>(std::max(archive_count_, 0)) * kFatNameSlotSize +
         kFatSecondHeaderSize + records * static_cast<uint64_t>(std::max(record_size_, 0)) +
         kFatTrailerSize;
}

std::vector<uint8_t> FatIndex::Encode() {
  if (record_size_ < 1 || record_size_ > kFatElementSize) {
    throw Error(file_name_ + ": cannot write a FAT file with record size " +
                std::to_string(record_size_));
  }
  if (archive_count_ < 0) {
    throw Error(file_name_ + ": cannot write a FAT file with archive count " +
                std::to_string(archive_count_));
  }
  // The entry count is written as an int32, so a longer list cannot be represented.
  if (records_.size() > static_cast<size_t>(INT32_MAX))
    throw Error(file_name_ + ": too many FAT entries");
  const auto archive_count = static_cast<size_t>(archive_count_);
  const auto record_size = static_cast<size_t>(record_size_);
  // The buffer starts zeroed, which supplies the padding of every name slot and the empty slots
  // past archive_names().
  std::vector<uint8_t> bytes(kFatHeaderSize + archive_count * kFatNameSlotSize +
                             kFatSecondHeaderSize + records_.size() * record_size +
                             kFatTrailerSize);
  uint8_t* out = bytes.data();
  std::memcpy(out, magic_, 4);
  StoreLittleEndian32(out + 4, header_value_);
  StoreLittleEndian32(out + 8, static_cast<uint32_t>(archive_count_));
  out += kFatHeaderSize;
  for (size_t i = 0; i < archive_count; ++i, out += kFatNameSlotSize) {
    // A name longer than 16 bytes is cut to 16 and then has no zero byte. Names past archive_count
    // are not written.
    if (i < archive_names_.size()) {
      const std::string& name = archive_names_[i];
      std::memcpy(out, name.data(), std::min<size_t>(name.size(), kFatNameSlotSize));
    }
  }
  // The same marker value opens the record table and closes the file.
  StoreLittleEndian32(out, static_cast<uint32_t>(marker_));
  StoreLittleEndian32(out + 4, static_cast<uint32_t>(record_size_));
  StoreLittleEndian32(out + 8, static_cast<uint32_t>(records_.size()));
  out += kFatSecondHeaderSize;
  uint8_t element[kFatElementSize];
  for (const FatRecord& entry : records_) {
    EncodeFatRecord(entry, element);
    std::memcpy(out, element, record_size);
    out += record_size;
  }
  StoreLittleEndian32(out, static_cast<uint32_t>(marker_));
  return bytes;
}

namespace {
uint64_t HashOf(const FatRecord& entry) { return entry.hash; }
}  // namespace

int FatIndex::Lookup(std::string_view name) const {
  // An empty list answers at once, without building the map.
  if (records_.empty()) return -1;
  // The map keeps the first index per hash, since emplace never overwrites, so among duplicate
  // hashes the earliest record wins.
  return hash_index_.Find(records_, NameHash(name), HashOf);
}

void FatIndex::Clear() {
  records_.clear();
  hash_index_.Invalidate();
}

void FatIndex::Add(uint8_t archive, const FatRecord& entry) {
  records_.push_back(entry);
  // The archive argument overrides whatever archive byte entry carried.
  records_.back().archive = archive;
  // Appended extends the map only when it was current for the list before this push. Otherwise the
  // map is marked stale and rebuilt by the next Lookup.
  hash_index_.Appended(records_, HashOf);
}

void FatIndex::CreateEmpty() {
  // MakeEmpty sets the fields first, so Save encodes 12 + 1,600 + 12 + 4 = 1,628 bytes.
  MakeEmpty();
  Save();
}

void FatIndex::MakeEmpty() {
  std::memcpy(magic_, kFatMagic, 4);
  header_value_ = 0;
  archive_count_ = kFatDefaultArchiveCount;
  marker_ = kFatDefaultMarker;
  record_size_ = kFatDefaultRecordSize;
  archive_names_.clear();
  for (int32_t i = 0; i < archive_count_; ++i) {
    char name[32];
    // %.2d pads to two digits: i = 7 gives zdata_07.big and i = 42 gives zdata_42.big.
    std::snprintf(name, sizeof name, "zdata_%.2d.big", static_cast<int>(i));
    archive_names_.push_back(name);
  }
  // Clear empties the records and invalidates the index, keeping the header fields just set.
  Clear();
}

}  // namespace vestrak
