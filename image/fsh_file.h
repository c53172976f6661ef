// The FSH texture file ("SHPI"), little-endian, and the one reader of its
// structure that every user of FSH data goes through. The file is parsed so that
// it can be written back byte for byte, and rebuilt when blocks change.
//
//   0   "SHPI"   4  length (the file's size)   8  entry count   12  directory id
//   16  directory: per entry a 4-byte name and the offset of its first block,
//       counted from the start of the FSH data
//   ..  the entries' data, each a chain of blocks, each starting with a 32-bit
//       header:
//       byte 0     record id: low 7 bits the format, 0x80 = data RefPack-compressed
//       bytes 1-3  distance to the next block of the entry (0 = the last)
//   The first block of an image (16-byte header):
//       4 width   6 height   8 centre x   10 centre y   12 position x
//       14 position y, whose top 4 bits count the mipmaps stored after the image
// Attached blocks (palettes 0x22-0x2D, texts 0x70, names, ...) follow in the
// chain. A text block holds a text record: a 32-bit count N, then N - 1 bytes
// of comma-separated text, whose last field is the image's hash text
// (texture_hash.h reads and stamps them).
//
// An entry's data runs from its offset to the next larger offset of the
// directory (or the end of the file); its last block keeps every byte of that
// room, so padding and unknown bytes come back unchanged.
#ifndef VESTRAK_IMAGE_FSH_FILE_H_
#define VESTRAK_IMAGE_FSH_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vestrak {

constexpr size_t kFshHeaderSize = 16;
constexpr size_t kFshDirectoryEntrySize = 8;
constexpr size_t kFshImageHeaderSize = 16;
constexpr size_t kFshBlockHeaderSize = 4;
constexpr uint8_t kFshCompressedFlag = 0x80;
constexpr uint8_t kFshTextBlock = 0x70;

// The 16-byte header as stored.
struct FshHeader {
  uint32_t length = 0;       // meant to be the file's size
  uint32_t count = 0;        // directory entries
  std::string directory_id;  // 4 bytes
};

// One element of the directory as stored.
struct FshDirectoryEntry {
  std::string name;  // 4 bytes
  uint32_t offset = 0;
};

// A block's 4-byte header.
struct FshBlockHeader {
  uint8_t code = 0;
  uint32_t distance = 0;  // to the next block of the entry; 0 = the last
};

// The header from the first kFshHeaderSize bytes of data: false, leaving header
// alone, when data is shorter or does not start with "SHPI".
bool ReadFshHeader(const uint8_t* data, size_t size, FshHeader& header);
// A directory element from its kFshDirectoryEntrySize bytes.
FshDirectoryEntry ReadFshDirectoryEntry(const uint8_t* record);
// A block header from its kFshBlockHeaderSize bytes.
FshBlockHeader ReadFshBlockHeader(const uint8_t* bytes);

// One block: its bytes from its 4-byte header to the next block of the entry.
struct FshBlock {
  std::vector<uint8_t> bytes;

  uint8_t code() const { return bytes.empty() ? 0 : bytes[0]; }
  uint8_t format() const { return code() & 0x7F; }  // without the compressed flag
};

struct FshEntry {
  std::string name;  // the 4 name bytes as stored
  uint32_t offset = 0;
  // Empty when the entry could not be read (error says why).
  std::vector<FshBlock> blocks;
  std::string error;
};

struct FshFile {
  uint32_t length_field = 0;
  std::string directory_id;  // 4 bytes
  // Bytes between the directory and the first entry's data.
  std::vector<uint8_t> gap;
  std::vector<FshEntry> entries;  // directory order
  // Whether length_field was the file's size (then writing sets the new size).
  bool length_is_size = true;
};

// True when data starts with "SHPI" and holds the 16-byte header.
bool IsFshData(const std::vector<uint8_t>& data);

// Parses data. Raises vestrak::Error "<label>: not an FSH file (...)" when it
// does not start with "SHPI", or its header or directory runs past the end.
// An entry whose offset lies outside the data, or that shares its offset with
// another entry, keeps no blocks and says why in error.
FshFile ParseFsh(const std::vector<uint8_t>& data, const std::string& label);

// The file's bytes: header, directory, gap, then the entries' blocks in the
// order of their original offsets. Every link to a next block, every directory
// offset and (when length_is_size) the length field follow the blocks' sizes,
// so an unchanged model gives back the parsed bytes. Raises when an entry has
// no blocks (it was not readable), naming it.
std::vector<uint8_t> WriteFsh(const FshFile& file);

// The fields of an image's first block, read from its 16-byte header.
struct FshImageHeader {
  uint8_t code = 0;  // record id, the 0x80 flag included
  uint32_t width = 0, height = 0;
  uint16_t centre_x = 0, centre_y = 0, position_x = 0, position_y = 0;

  uint8_t format() const { return code & 0x7F; }
  bool compressed() const { return (code & kFshCompressedFlag) != 0; }
  unsigned mipmaps() const { return position_y >> 12; }
};

// False when the block is shorter than the 16-byte header.
bool ReadFshImageHeader(const FshBlock& block, FshImageHeader& header);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_FSH_FILE_H_
