// Layout of a BIG archive and the name rules shared by its reader and writer.
//
//   offset 0   magic          "BIGF" or "BIG4"
//          4   archive size   uint32 little-endian (total file length when written;
//                             never trusted when reading)
//          8   entry count    uint32 big-endian (read as int32: a set top bit is damage)
//         12   header size    uint32 big-endian: 16 + the directory's length, not rounded
//         16   directory      entry count records, back to back:
//                               offset  uint32 big-endian, from the start of the file
//                               size    uint32 big-endian
//                               name    bytes as stored, then one 0 byte
//
// The directory is found by reading on from offset 16, never through the header
// size field. Archives written here put zeros after the directory up to
// AlignUp(header size), start every entry at a multiple of 256 and pad each
// entry's data with zeros to its next multiple of 256. Other programs' archives
// need none of that (entries aligned to 1 or 4, "L253" after the directory).
#ifndef VESTRAK_FORMATS_BIG_FORMAT_H_
#define VESTRAK_FORMATS_BIG_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_order.h"

namespace vestrak {

constexpr int kBigHeaderSize = 16;
// A directory record without its name: offset, size; the name's 0 byte comes on top.
constexpr int kBigRecordFixedSize = 8;
constexpr char kBigMagicF[4] = {'B', 'I', 'G', 'F'};
constexpr char kBigMagic4[4] = {'B', 'I', 'G', '4'};
// Alignment of the header area and of every entry the writer places.
constexpr int64_t kBigAlignment = 256;
// Behind data replaced in place, at most this many zeros overwrite the old room.
constexpr int64_t kMaxInPlacePadding = 131071;
// Offsets and sizes are signed 32-bit in the model; no archive may grow past them.
constexpr int64_t kMaxArchiveLength = INT32_MAX;

// n rounded up to the next multiple of 256; the remainder takes n's sign, so
// AlignUp(0) == 0, AlignUp(1) == 256, AlignUp(257) == 512 and AlignUp(-1) == 256.
int64_t AlignUp(int64_t n);

// "/" -> "[slash]", "\" -> "[backslash]", ":" -> "[colon]" (in that order): an entry
// name made usable as one file name.
std::string EscapeName(std::string_view name);
// The reverse, in the order "[slash]", "[backslash]", "[colon]".
std::string UnescapeName(std::string_view name);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BIG_FORMAT_H_
