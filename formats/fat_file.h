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
//              M records        R bytes each, see TFatEntry
//   end        marker again
//
// Every integer is little-endian. A record fills the first R bytes of a 32-byte
// TFatEntry; the bytes past R stay zero.
#ifndef VESTRAK_FORMATS_FAT_FILE_H_
#define VESTRAK_FORMATS_FAT_FILE_H_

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
//   0 Hash (u64)  8 EntryIndex (i32)  12 UnpackedSize (u32)  16 Archive (u8)
//   17 Compression (u8: 1 stored compressed, 0 plain)  18.. reserved, zero.
struct TFatEntry {
  uint64_t Hash = 0;
  int32_t EntryIndex = 0;
  uint32_t UnpackedSize = 0;
  uint8_t Archive = 0;
  uint8_t Compression = 0;
  uint8_t Reserved[14] = {};
};
static_assert(sizeof(TFatEntry) == 32, "a FAT element is 32 bytes");

constexpr int kFatElementSize = 32;
constexpr int kFatNameSlotSize = 16;
constexpr int kFatDefaultRecordSize = 20;
constexpr int32_t kFatDefaultArchiveCount = 100;
constexpr int32_t kFatDefaultMarker = -1;
constexpr char kFatMagic[4] = {'B', 'F', 'A', 'T'};

// The element's 32 bytes, little-endian, in the record layout above.
void EncodeFatEntry(const TFatEntry& entry, uint8_t* bytes);
// An element from the first record_size (1..32) bytes; the rest reads as zero.
TFatEntry DecodeFatEntry(const uint8_t* bytes, int record_size);

class TfifaFAT {
 public:
  explicit TfifaFAT(std::string fileName);

  // Reads and checks FileName. Raises vestrak::Error "<file> is not a valid FAT
  // file" for a wrong magic, and with a reason appended for a file that cannot
  // hold its own header, name slots or second header, an archive count or entry
  // count below 0, or a record size outside 1..32. Records the file is too short
  // for are dropped with a kind-2 report "FAT is slightly damaged... fixing".
  // The object is changed only when Load succeeds.
  void Load();
  // Writes the whole file atomically (complete new file renamed over the old one,
  // after clearing its read-only attribute). The entry count written is
  // Entries.size(); EntryCount is set to it. Raises for a record size outside 1..32.
  void Save();
  // Save into a replacement prepared earlier (its space reserved), which is
  // then committed over FileName.
  void Save(platform::ReplacementFile& replacement);
  // The length of the file Save writes when it holds records records.
  uint64_t FileSize(size_t records) const;
  // Index of the first element whose Hash equals NameHash(name), or -1.
  int Lookup(std::string_view name) const;
  // Empties Entries; names and header fields stay.
  void Clear();
  // Appends entry with its Archive byte set to archive.
  void Add(uint8_t archive, const TFatEntry& entry);
  // Writes an empty fifa.fat (100 slots zdata_00.big .. zdata_99.big, record
  // size 20, no records: 1,628 bytes) at FileName, atomically, and sets the
  // fields to match with Entries empty.
  void CreateEmpty();

  std::vector<TFatEntry> Entries;
  char Magic[4] = {'B', 'F', 'A', 'T'};
  uint32_t HeaderValue = 0;
  int32_t ArchiveCount = 0;
  int32_t Marker = 0;
  int32_t RecordSize = 0;
  int32_t EntryCount = 0;
  std::string FileName;
  std::vector<std::string> ArchiveNames;
  TEventer* Eventer = nullptr;

 private:
  // The whole file; raises for fields it cannot hold.
  std::vector<uint8_t> Encode();

  // First index of each hash in Entries (see first_match_index.h).
  mutable FirstMatchIndex<uint64_t> hash_index_;
};

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_FAT_FILE_H_
