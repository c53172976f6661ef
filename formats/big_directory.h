// The header and directory of a BIG archive (layout in big_format.h) as data:
// decoding them from a file and encoding them for writing. Nothing here knows
// about open archives or temporary files.
#ifndef VESTRAK_FORMATS_BIG_DIRECTORY_H_
#define VESTRAK_FORMATS_BIG_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/big_format.h"

namespace vestrak {

// One directory record. Size -1 marks an entry that the next directory write
// drops (a deleted entry); 0 is an ordinary empty entry.
struct BigEntry {
  std::string name;  // as stored, without the 0 byte; may hold "/", "\" and ":"
  int32_t offset = 0;
  int32_t size = 0;
};

// The 16 bytes at offset 0. Counts are held in host order; archive_size is the
// little-endian field's value.
struct BigHeader {
  char magic[4] = {0, 0, 0, 0};
  uint32_t archive_size = 0;
  int32_t entry_count = 0;
  int32_t header_size = 0;

  static BigHeader Decode(const uint8_t* bytes);  // bytes: kBigHeaderSize of them
  void EncodeTo(uint8_t* bytes) const;
  bool HasBigMagic() const;  // "BIGF" or "BIG4", exact
};

// 16 plus 8 + name length + 1 for every entry whose size is not -1.
int64_t DirectoryLength(const std::vector<BigEntry>& entries);

// Reads count directory records from the stream's position, through a buffer.
// A count of 0 gives no entries. Raises vestrak::Error naming file_name for
// damage: "<file>: entry count N is impossible ..." for a negative count (the
// field's top bit set) or one the rest of the stream cannot hold at 9 bytes a
// record, and "<file>: directory runs past the end of the file ..." when the
// records end before their count (a name without its 0 byte). Nothing is read
// beyond the stream's end and memory stays bounded by the stream's length. The
// stream is left at the end of the directory.
// expected_length is the header-size field (header and directory); it only sizes
// the first read and may be wrong.
std::vector<BigEntry> ReadDirectory(Stream& stream, int32_t count, const std::string& file_name,
                                    int64_t expected_length = 0);

// The header followed by the record of every entry whose size is not -1, as
// written at offset 0: entry count = those entries, header size =
// DirectoryLength(entries). Raises if the directory outgrows the 32-bit fields.
std::vector<uint8_t> EncodeDirectory(const char (&magic)[4], uint32_t archive_size,
                                     const std::vector<BigEntry>& entries);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BIG_DIRECTORY_H_
