// fifa.fat, the index of a game's file system: the names of its numbered BIG
// archives and one record per file, keyed by NameHash of the internal name.
//
//   offset 0   "BFAT"
//          4   header value     uint32, carried over as read (0 in a new file)
//          8   archive count N  int32 (100 in a new file)
//         12   N name slots     16 bytes each: the name, zero padded
//   12+16N     marker           int32 (-1 in a new file)
//              record size R    int32 (20), 1..32
//              entry count M    int32
//              M records        R bytes each, see FatRecord
//   end        marker again
//
// Every integer is little-endian. A record fills the first R bytes of a 32-byte
// FatRecord; the bytes past R stay zero.
#ifndef VESTRAK_FORMATS_FAT_INDEX_H_
#define VESTRAK_FORMATS_FAT_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.h"
#include "formats/first_match_index.h"
#include "formats/name_hash.h"
#include "platform/replacement_file.h"

namespace vestrak {

// One FAT record as held in memory (record size 20 on disk):
//   0 hash (u64)  8 entry_index (i32)  12 unpacked_size (u32)  16 archive (u8)
//   17 compression (u8: 1 stored compressed, 0 plain)  18.. reserved, zero.
struct FatRecord {
  uint64_t hash = 0;
  int32_t entry_index = 0;
  uint32_t unpacked_size = 0;
  uint8_t archive = 0;
  uint8_t compression = 0;
  uint8_t reserved[14] = {};
};
static_assert(sizeof(FatRecord) == 32, "a FAT element is 32 bytes");

constexpr int kFatElementSize = 32;
constexpr int kFatNameSlotSize = 16;
constexpr int kFatDefaultRecordSize = 20;
constexpr int32_t kFatDefaultArchiveCount = 100;
constexpr int32_t kFatDefaultMarker = -1;
constexpr char kFatMagic[4] = {'B', 'F', 'A', 'T'};

// The element's 32 bytes, little-endian, in the record layout above.
void EncodeFatRecord(const FatRecord& entry, uint8_t* bytes);
// An element from the first record_size (1..32) bytes; the rest reads as zero.
FatRecord DecodeFatRecord(const uint8_t* bytes, int record_size);

class FatIndex {
 public:
  // Reports go to sink (not owned; null: none).
  FatIndex(std::string file_name, MessageSink* sink);

  // Reads and checks file_name(). Raises vestrak::Error "<file> is not a valid FAT
  // file" for a wrong magic, and with a reason appended for a file that cannot
  // hold its own header, name slots or second header, an archive count or entry
  // count below 0, or a record size outside 1..32. Records the file is too short
  // for are dropped with a kNote report "FAT is slightly damaged... fixing".
  // The object is changed only when Load succeeds.
  void Load();
  // Writes the whole file atomically (complete new file renamed over the old one,
  // after clearing its read-only attribute). The entry count written is
  // records().size(). Raises for a record size outside 1..32.
  void Save();
  // Save into a replacement prepared earlier (its space reserved), which is
  // then committed over file_name().
  void Save(platform::ReplacementFile& replacement);
  // The length of the file Save writes when it holds records records.
  uint64_t FileSize(size_t records) const;
  // Index of the first element whose hash equals NameHash(name), or -1.
  int Lookup(std::string_view name) const;
  // Empties records(); names and header fields stay.
  void Clear();
  // Appends entry with its archive byte set to archive.
  void Add(uint8_t archive, const FatRecord& entry);
  // Writes an empty fifa.fat (100 slots zdata_00.big .. zdata_99.big, record
  // size 20, no records: 1,628 bytes) at file_name(), atomically, and sets the
  // fields to match with records() empty.
  void CreateEmpty();
  // The same fields in memory only; nothing is written.
  void MakeEmpty();

  // The records in file order; a caller that changes hashes directly must not
  // rely on Lookup afterwards.
  const std::vector<FatRecord>& records() const { return records_; }
  std::vector<FatRecord>& records() { return records_; }
  const char* magic() const { return magic_; }
  uint32_t header_value() const { return header_value_; }
  int32_t archive_count() const { return archive_count_; }
  int32_t marker() const { return marker_; }
  int32_t record_size() const { return record_size_; }
  void set_record_size(int32_t record_size) { record_size_ = record_size; }
  int32_t entry_count() const { return static_cast<int32_t>(records_.size()); }
  const std::string& file_name() const { return file_name_; }
  const std::vector<std::string>& archive_names() const { return archive_names_; }

 private:
  std::vector<FatRecord> records_;
  char magic_[4] = {'B', 'F', 'A', 'T'};
  uint32_t header_value_ = 0;
  int32_t archive_count_ = 0;
  int32_t marker_ = 0;
  int32_t record_size_ = 0;
  std::string file_name_;
  std::vector<std::string> archive_names_;
  MessageSink* sink_;

  // The whole file; raises for fields it cannot hold.
  std::vector<uint8_t> Encode();

  // First index of each hash in records() (see first_match_index.h).
  mutable FirstMatchIndex<uint64_t> hash_index_;
};

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_FAT_INDEX_H_
