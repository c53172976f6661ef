// The .bh header file: an archive's directory without the names, which the
// games read beside each numbered archive.
//
//   offset 0   "BINF"
//          4   file size     uint32 little-endian (16 + 8 * count)
//          8   entry count   uint32 big-endian
//         12   file size     uint32 big-endian
//         16   count records: offset, size (uint32 big-endian each), directory order
#ifndef VESTRAK_FORMATS_BH_FILE_H_
#define VESTRAK_FORMATS_BH_FILE_H_

#include <cstdint>
#include <vector>

#include "formats/big_directory.h"

namespace vestrak {

constexpr char kBhMagic[4] = {'B', 'I', 'N', 'F'};
constexpr int kBhHeaderSize = 16;
constexpr int kBhRecordSize = 8;

// The length of the .bh file of entries entries.
inline uint64_t HeaderFileSize(size_t entries) {
  return kBhHeaderSize + uint64_t{kBhRecordSize} * entries;
}

// The whole .bh file for entries, in their order.
std::vector<uint8_t> EncodeHeaderFile(const std::vector<BigEntry>& entries);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BH_FILE_H_
